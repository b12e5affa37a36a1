/*
 * Produces an HTML report from a template: it settles the file names, loads the template, fills
 * its data items and saves the page. BuildReport drives these steps, and RunReportItem fills one
 * item from a configuration procedure, a Tcl script or an SQL query. An invalid name ends the work
 * before anything is loaded, while later failures are collected as text, so that one failed item
 * does not keep the others from being filled. GenerateReport and RunReport wrap this for callers
 * that pass and receive tables.
 */
#include "StoredProcedures.h"

#include "Atoi.h"
#include "Blob.h"
#include "BrevaneQuery.h"
#include "BrevaneTclInterp.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FileHelpers.h"
#include "HTMLReport.h"
#include "InstallName.h"
#include "Int64Array.h"
#include "LogFile.h"
#include "ReportEnvironment.h"
#include "ReportNames.h"
#include "SqlVariableArray.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <tcl.h>

namespace {

// The named variable of the item's list (its own first); null when absent.
const CSqlVariable* FindVariable(const CSqlVariableArray& variables, std::string_view name)
{
    // The first match wins, so the order of the list decides between variables of the same name.
    // The pointer refers into the list and is good only while the list stays unchanged.
    for (const CSqlVariable& variable : variables)
        if (EqualNoCase(variable.GetName(), name)) return &variable;
    return nullptr;
}

// A ";"-separated text variable; false (with the error) when it is present but not text.
bool ListVariable(const CSqlVariableArray& variables, std::string_view name, CStringArrayEx& items,
                  std::string& error)
{
    const CSqlVariable* variable = FindVariable(variables, name);
    // An absent variable is no error and leaves the items empty.
    if (!variable) return true;
    if (variable->GetType() != CSqlValue::TypeText) {
        error = "variable " + std::string(name) + " is not text";
        return false;
    }
    items.SetAllowDuplicates(false);
    items.Split(variable->GetString());
    return true;
}

// Handles terminalconfig and userconfig, in any case. Another name returns true and leaves the
// item's result as it is. The ids and attribute names come from the variables as texts separated
// by semicolons.
bool RunConfigProcedure(CStoredProcedures& procs, CDBThread& db, CHTMLSqlQueryFile& item,
                        const CSqlVariableArray& variables, std::string& error)
{
    const bool terminals = EqualNoCase(item.text, "terminalconfig");
    if (!terminals && !EqualNoCase(item.text, "userconfig")) return true;
    CStringArrayEx idTexts, names;
    if (!ListVariable(variables, terminals ? "terminalid" : "userid", idTexts, error) ||
        !ListVariable(variables, "property", names, error))
        return false;
    CInt64Array ids;
    // Repeats are checked again as numbers, since two different texts can give the same id.
    for (const std::string& text : idTexts)
        if (const int64_t id = Atoi64(text); ids.Find(id) < 0) ids.Add(id);
    if (terminals) procs.GetTerminalsProperties(db, &ids, &names, item.result);
    else procs.GetUsersProperties(db, &ids, &names, item.result);
    return true;
}

}  // namespace

// Fills item.result by the item's kind. On false, error holds the reason; on true, it is not
// touched.
bool CStoredProcedures::RunReportItem(CDBThread& db, CHTMLSqlQueryFile& item, const CSqlVariableArray& variables,
                                      const std::string& userName, int64_t rightsMask, std::string& error)
{
    // An item that already carries an error is reported with it and not run.
    if (!item.error.empty()) {
        error = item.error;
        return false;
    }
    if (item.storedProcedure) {
        CSqlVariableArray own;
        // The item's declarations go in first, so FindVariable prefers them to the caller's
        // variables of the same name. The SQL branch below needs the opposite order, as it binds
        // by position.
        item.variables.AppendTo(own);
        own.Append(variables);
        return RunConfigProcedure(*this, db, item, own, error);
    }
    if (item.script) {
        // The script's own result code tells a failure from an answer.
        CBrevaneTclInterp tcl(db);
        tcl.SetUser(userName, rightsMask);
        if (tcl.RunScript(item.text, &item.result) != TCL_ERROR) return true;
        // A failed script leaves its message in the first cell, if there is one. It has to be
        // copied out before the table is cleared, and the clearing keeps the message from showing
        // up as report data.
        error = item.result.GetRowCount() > 0 && item.result.GetColumnCount() > 0 ? item.result.GetStringAt(0, 0)
                                                                                  : "the script failed";
        item.result.Clear();
        return false;
    }
    CBrevaneQuery query;
    query.SetSql(item.text);
    query.UserName = userName;
    query.RightsMask = rightsMask;
    // The caller's variables take the first placeholders, the declarations the rest.
    CSqlVariableArray bound = variables;
    // With two variables from the caller and one declared by the item, the first two placeholders
    // get the caller's values and the third gets the declared one.
    item.variables.AppendTo(bound);
    query.AddVariables(bound);
    CDBThread* thread = &db;
    // A history item runs on the environment's history database and is not forwarded to the
    // master; the others use the caller's thread and are.
    if (item.history) {
        thread = GetReportEnvironment().history;
        if (!thread) {
            error = "the history database is not open";
            return false;
        }
    } else {
        query.ForwardToMaster = true;
    }
    const int rc = query.ExecuteInto(*thread, item.result);
    if (rc == 0) return true;
    // SQLite's number is shown only when the query has no text of its own, for example "SQL error
    // 1".
    error = query.GetErrorText().empty() ? "SQL error " + std::to_string(rc) : query.GetErrorText();
    return false;
}

// The first of outputNames asks for a file name, and "temp" asks for a unique one. Afterwards the
// list holds the name used, followed by the report's links. The returned text is empty on success
// and otherwise has one error per line. An empty template name returns at once and leaves the list
// alone.
std::string CStoredProcedures::BuildReport(CDBThread& db, const std::string& templateName, const std::string& userName,
                                           const CSqlVariableArray& variables, CStringArrayEx& outputNames)
{
    if (templateName.empty()) return {};
    const ReportEnvironment environment = GetReportEnvironment();
    // The time is read once, so that the file name and the page agree on it.
    const time_t now = environment.clock ? environment.clock() : time(nullptr);
    const std::string& folder = environment.installDirectory;
    std::vector<std::string> errors;

    std::string name;
    if (!outputNames.empty() && outputNames[0] == "temp") {
        // The unique name is made with the folder, but only the file part is kept because
        // ReportFilePath adds the folder again.
        name = GetFileNameFromPath(MakeUniqueFileName(folder + "Reports/", "TempReport"));
    } else if (!outputNames.empty()) {
        name = outputNames[0];
        // "/" of the date becomes "_", but a name that climbs or starts at the root is refused as asked.
        if (!NormalizeInstallName(name)) return "Invalid report output name '" + name + "'";
    } else {
        name = DefaultReportName(templateName);
    }
    name = ExpandReportName(name, now);
    // The list is replaced before the paths are checked, so a name refused below is still returned
    // in its expanded form.
    outputNames.clear();
    outputNames.push_back(name);

    const std::optional<std::string> output = ReportFilePath(folder, "Reports", name);
    const std::optional<std::string> source = ReportFilePath(folder, "ReportTemplates", templateName);
    if (!source) return "Invalid report template name '" + templateName + "'";
    if (!output) return "Invalid report output name '" + name + "'";

    CHTMLReport report;
    // An unreadable template does not end the procedure: an empty report is carried through and
    // saved, and the error is returned.
    if (!report.LoadFile(*source)) {
        errors.push_back("Report template '" + templateName + "' could not be read");
        report.Clear();
    }
    CStringArrayEx links;
    report.GetLinks(links);
    KeepReportLinks(links);
    outputNames.insert(outputNames.end(), links.begin(), links.end());

    report.Prepare(folder + "ReportTemplates/");
    errors.insert(errors.end(), report.errors.begin(), report.errors.end());
    // Cleared after copying, so that the errors gathered after FillTables do not repeat these.
    report.errors.clear();
    for (const auto& item : report.queryFiles) {
        std::string error;
        if (!RunReportItem(db, *item, variables, userName, 1, error))
            errors.push_back("Report item '" + item->name + "' failed: " + error);
    }
    // Has to follow the loop, which supplies the results that go into the tables.
    report.FillTables(now);
    errors.insert(errors.end(), report.errors.begin(), report.errors.end());
    if (!report.SaveFile(*output)) errors.push_back("Report '" + name + "' could not be written");

    std::string text;
    for (const std::string& error : errors) {
        GetLogFile().LogAlways("Report %s: %s\n", templateName.c_str(), error.c_str());
        text += (text.empty() ? "" : "\n") + error;
    }
    return text;
}

// Reads the first input row, where OutputFile and Variables are optional columns. Rows are
// appended to the output, whose columns the caller must have added.
void CStoredProcedures::GenerateReport(CDBThread& db, const CDataTable& input, const std::string& userName,
                                       CDataTable& output)
{
    CStringArrayEx names;
    std::string error;
    const std::string templateName = input.GetString(0, "File");
    if (input.FindColumn("OutputFile"))
        if (std::string requested = input.GetString(0, "OutputFile"); !requested.empty()) names.push_back(requested);
    CSqlVariableArray variables;
    const CBlob stream = input.FindColumn("Variables") ? input.GetBlob(0, "Variables") : CBlob();
    // An empty stream means no variables. One that cannot be read stops the report before it is
    // built.
    if (stream.GetLength() > 0 && variables.FromBytes(stream.GetBytes()) != 0) {
        error = "The report variables could not be read";
        GetLogFile().LogAlways("Report %s: %s\n", templateName.c_str(), error.c_str());
    } else {
        error = BuildReport(db, templateName, userName, variables, names);
    }
    // At least one row is added, so that an error has a place even without names. With three names
    // there are three rows, and Error is set only on the first.
    const int64_t first = output.AddRows(std::max<int64_t>(1, int64_t(names.size())));
    output.SetString(first, "Error", error);
    for (size_t i = 0; i < names.size(); ++i) output.SetString(first + int64_t(i), "OutputFile", names[i]);
}

// Adds both columns beforehand, because GenerateReport sets its values by column name.
void CStoredProcedures::RunReport(CDBThread& db, const CDataTable& input, CDataTable& output,
                                  const std::string& userName)
{
    output.Clear();
    output.AddColumn("OutputFile", 1);
    output.AddColumn("Error", 1);
    GenerateReport(db, input, userName, output);
}
