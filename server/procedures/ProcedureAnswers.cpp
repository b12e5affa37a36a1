/*
 * Builds the small answer tables of the procedures, discarding what the output held before.
 */
#include "ProcedureAnswers.h"

#include "DataTable.h"

void AnswerResultRows(CDataTable& output, int64_t rows, const std::string& result, const std::string& error)
{
    output.Clear();
    const int64_t resultColumn = output.AddColumn("Result", 1);
    const int64_t errorColumn = output.AddColumn("Error", 1);
    // AddRows gives the index of the first new row, 0 after the clearing, so 3 rows fill 0 to 2.
    for (int64_t row = output.AddRows(rows); row < output.GetRowCount(); ++row)
    {
        output.SetStringAt(row, resultColumn, result);
        output.SetStringAt(row, errorColumn, error);
    }
}

void AnswerResult(CDataTable& output, const std::string& result)
{
    output.Clear();
    const int64_t column = output.AddColumn("Result", 1);
    output.SetStringAt(output.AddRows(1), column, result);
}
