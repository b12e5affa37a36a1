/*
 * Turns a report variable's text into a typed value, finds variables by name and copies them into
 * a statement's list behind what is already there.
 */
#include "SqlReportVariable.h"

#include "Atoi.h"
#include "SqlVariableArray.h"
#include "StringEx.h"

void CSqlReportVariable::SetTyped(std::string_view type, std::string_view value)
{
    typeName = type;
    if (type == "int") SetInt64(Atoi64(value));
    else if (type == "real") SetDouble(Atof(value));
    else SetString(value);
}

CSqlReportVariable* CSqlReportVariableArray::FindByName(std::string_view name)
{
    for (auto& variable : *this)
        if (EqualNoCase(variable.GetName(), name)) return &variable;
    return nullptr;
}

const CSqlReportVariable* CSqlReportVariableArray::FindByName(std::string_view name) const
{
    // The cast lends the one search loop to const callers; that loop changes nothing, and the
    // result is const again.
    return const_cast<CSqlReportVariableArray*>(this)->FindByName(name);
}

void CSqlReportVariableArray::AppendTo(CSqlVariableArray& variables) const
{
    for (const auto& variable : *this) variables.push_back(variable);
}
