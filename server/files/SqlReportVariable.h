#pragma once
// A report variable: a query file's declaration ("name,type,label[,default]") or a value a
// template gives with a "sqlvar" meta tag. The type name "int" holds a 64-bit integer, "real" a
// real, anything else text; an unset value binds as NULL.
#include "SqlVariable.h"

#include <string>
#include <string_view>
#include <vector>

class CSqlVariableArray;

class CSqlReportVariable : public CSqlVariable
{
public:
    // Sets the value from text by the type name (compared with case).
    void SetTyped(std::string_view typeName, std::string_view value);

    std::string typeName;
    // A declaration's third field; for a "sqlvar" tag its whole name, with any query prefix.
    std::string label;
    bool bound = false;
};

class CSqlReportVariableArray : public std::vector<CSqlReportVariable>
{
public:
    // The first variable of that name (ignoring case), or null.
    CSqlReportVariable* FindByName(std::string_view name);
    const CSqlReportVariable* FindByName(std::string_view name) const;
    // Appends every variable as a plain statement variable.
    void AppendTo(CSqlVariableArray& variables) const;
};
