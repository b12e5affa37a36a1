#pragma once
// A report query file: a text of lines with the sections "[title]", "[var]" (one declaration
// "name,type,label[,default]" on the next line), "[sql]", "[sql history]", "[storedproc]" and
// "[script]"; "#" lines are comments and every other line is the query text. A run fills its
// result table.
#include "DataTable.h"
#include "SqlReportVariable.h"

#include <string>
#include <string_view>

class CHTMLSqlQueryFile
{
public:
    CHTMLSqlQueryFile(std::string path, std::string name) : path(std::move(path)), name(std::move(name)) {}
    virtual ~CHTMLSqlQueryFile() = default;

    // Reads the file whole and parses it; false when it cannot be read.
    bool Load(const std::string& file);
    void Parse(std::string_view content);

    std::string path;
    std::string name;
    std::string title;
    std::string text;
    // The server's own text for the "brevane" item; nothing fills it.
    std::string serverText;
    bool history = false;
    bool storedProcedure = false;
    bool script = false;
    CDataTable result;
    CSqlReportVariableArray variables;
    // Why the file cannot run (a declaration of fewer than three fields); empty when it can.
    std::string error;
};
