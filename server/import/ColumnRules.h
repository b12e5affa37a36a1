#pragma once
// A conversion of old cells into columns of a new row, as a table of rules.
#include "AssocArray.h"

#include <cstdint>
#include <span>

class CDataTable;

enum class ColumnRule
{
    Text,      // as it stands
    Flag,      // exactly "YES" is 1
    Integer,   // the leading decimal number
    Decimal,   // the leading floating-point number
    Password,  // stored scrambled
};

struct ColumnMapping
{
    const char* newColumn;
    const char* oldColumn;
    ColumnRule rule;
};

// Sets the row's columns from the old row's cells (old columns found without regard to case).
void ApplyColumnRules(std::span<const ColumnMapping> rules, const AssocArray& old, int oldRow, CDataTable& table,
                      int64_t row);
