#pragma once
// One run of a named procedure as its handler sees it: the dispatcher, the database thread, the
// input and output tables, argument readers and the refusal shapes of the rights step.
#include "DataTable.h"
#include "ProcedureAnswers.h"
#include "SecuredStoredProcedures.h"

#include <string>

struct CProcedureCall
{
    CSecuredStoredProcedures& procs;
    CDBThread& db;
    CDataTable& input;
    CDataTable& output;

    // Row 0 of the input by column position, through the column's conversion; a missing row or
    // column raises std::invalid_argument.
    int64_t Int64At(int64_t column) const { return input.GetInt64At(0, column); }
    int IntAt(int64_t column) const { return input.GetIntAt(0, column); }
    std::string TextAt(int64_t column) const { return input.GetStringAt(0, column); }

    // The rights step that refuses silently: the output stays as it was.
    bool Allowed(int64_t required) { return procs.HasPermission(required); }
    // The rights step that answers one "Access Denied" row; `userName` as HasPermission fills it.
    bool AllowedOrDenied(int64_t required, std::string* userName = nullptr)
    {
        if (procs.HasPermission(required, userName)) return true;
        AnswerResultRows(output, 1, "Access Denied", "");
        return false;
    }
    // The rights step that answers one refusal row for each of `rows` items.
    bool AllowedOrDeniedEach(int64_t required, std::string* userName, int64_t rows, const std::string& result)
    {
        if (procs.HasPermission(required, userName)) return true;
        AnswerResultRows(output, rows, result, "Access Denied");
        return false;
    }
};
