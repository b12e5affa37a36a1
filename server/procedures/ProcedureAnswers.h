#pragma once
// The `Result` and `Error` answer that procedures give for refusals and failures.
#include <cstdint>
#include <string>

class CDataTable;

// Replaces the output with the text columns `Result` and `Error` and `rows` rows holding them.
void AnswerResultRows(CDataTable& output, int64_t rows, const std::string& result, const std::string& error);

// Replaces the output with one text column `Result` holding the text in one row.
void AnswerResult(CDataTable& output, const std::string& result);

inline void AnswerError(CDataTable& output, const std::string& error) { AnswerResultRows(output, 1, "Error", error); }
