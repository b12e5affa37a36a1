#pragma once
// A report template: an HTML document whose head names its query files and variables in "meta"
// tags (scheme "reporttype", "reportdescription", "sql", "sqlvar"). After the queries have run,
// "var" tags become single values and tables whose id is a query's name receive its rows. Every
// value taken from data is HTML-escaped; the template's own text is written as it was.
#include "HTMLDoc.h"
#include "HTMLSqlQueryFile.h"
#include "SqlReportVariable.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CHTMLReport : public CHTMLDoc
{
public:
    // Deletes the query files, variables and errors, and clears the document.
    void Clear() override;
    // Reads the head's meta tags: type, description, query files (not loaded) and variables.
    void ReadHead();
    // ReadHead, then loads every query file from the template folder (a path that leaves the
    // folder is refused) and binds the variables to the declarations.
    void Prepare(const std::string& templateFolder);
    // Replaces the "var" tags, then fills the tables; `now` is the report's time.
    void FillTables(time_t now);

    std::vector<std::unique_ptr<CHTMLSqlQueryFile>> queryFiles;
    CSqlReportVariableArray variables;
    std::string reportType;
    std::string reportDescription;
    // What failed while preparing or filling (a missing query file, a table without rows, a
    // query file that cannot run); the report is written all the same.
    std::vector<std::string> errors;

private:
    void ReplaceVars(time_t now);
    void FillTable(const CHTMLSqlQueryFile& query);
    void BindVariables();
};
