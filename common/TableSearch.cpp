// Condition searches and selection of CDataTable.
#include "DataTable.h"
#include "SqlVariableArray.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Runs the column search of the condition's value type, over the whole table or within subset.
// A value of another type finds nothing.
void SearchCondition(const CDataTable& table, const CSqlVariable& condition, const CTableRowArray* subset,
                     CTableRowArray& out, int64_t max)
{
    // The condition's name is the column to search. A null subset picks the whole-table search of
    // each pair below.
    const std::string& name = condition.GetName();
    switch (condition.GetType())
    {
    case CSqlValue::TypeText:
        subset ? table.FindRowsInString(name, condition.GetString(), *subset, out, max)
               : table.FindRowsString(name, condition.GetString(), out, max);
        break;
    case CSqlValue::TypeInt:
        subset ? table.FindRowsInInt(name, condition.GetInt(), *subset, out, max)
               : table.FindRowsInt(name, condition.GetInt(), out, max);
        break;
    case CSqlValue::TypeInt64:
        subset ? table.FindRowsInInt64(name, condition.GetInt64(), *subset, out, max)
               : table.FindRowsInt64(name, condition.GetInt64(), out, max);
        break;
    case CSqlValue::TypeDouble:
        subset ? table.FindRowsInDouble(name, condition.GetDouble(), *subset, out, max)
               : table.FindRowsDouble(name, condition.GetDouble(), out, max);
        break;
    default:
        // Emptying out keeps rows from an earlier use of the array from passing as matches.
        out.RemoveAll();
        break;
    }
}

// The condition to search first: the first whose column has a value index, else the first.
// Every condition must name an existing column.
size_t LeadingCondition(const CDataTable& table, const CSqlVariableArray& conditions)
{
    if (conditions.empty()) throw std::invalid_argument("no search condition");
    // The size stands for "none found yet", since no valid index can equal it.
    size_t leading = conditions.size();
    // The loop runs on after an indexed column is found, so that a missing column further along
    // still throws. When only the second and third of three conditions are indexed, leading stays
    // 1.
    for (size_t i = 0; i < conditions.size(); ++i)
    {
        int64_t position = table.FindColumnIndex(conditions[i].GetName());
        if (position < 0) throw std::invalid_argument("search condition on a missing column");
        if (leading == conditions.size() && table.HasIndexAt(position)) leading = i;
    }
    return leading == conditions.size() ? 0 : leading;
}

// std::unique drops only neighbouring equals, so the sort has to come first: {5, 2, 5} becomes {2,
// 5, 5} and then {2, 5}.
void SortUnique(CTableRowArray& rows)
{
    std::sort(rows.begin(), rows.end());
    rows.SetSize(std::unique(rows.begin(), rows.end()) - rows.begin());
}

}  // namespace

// Narrows step by step: the leading condition searches the subset or the table, and each further
// one searches only the rows left so far. subset must not be the same array as out, which is
// emptied before subset is read. An empty condition list or a missing column throws, with out left
// empty.
int CDataTable::FindRowsAllIn(const CSqlVariableArray& conditions, const CTableRowArray* subset, CTableRowArray& out,
                              int64_t max) const
{
    out.RemoveAll();
    const size_t leading = LeadingCondition(*this, conditions);
    CTableRowArray result;
    // No limit yet, because a row found early may fail a later condition. If rows 3 and 8 meet
    // this one and only 8 meets the next, stopping at one row would lose 8.
    SearchCondition(*this, conditions[leading], subset, result, -1);
    for (size_t i = 0; i < conditions.size(); ++i)
    {
        if (i == leading) continue;
        CTableRowArray narrowed;
        SearchCondition(*this, conditions[i], &result, narrowed, -1);
        result = std::move(narrowed);
    }
    // -1 means no limit; 0 and other negative values give an empty result.
    if (max != -1 && result.GetSize() > max) result.SetSize(std::max<int64_t>(max, 0));
    out = std::move(result);
    return 0;
}

int CDataTable::FindRowsAll(const CSqlVariableArray& conditions, CTableRowArray& out, int64_t max) const
{
    return FindRowsAllIn(conditions, nullptr, out, max);
}

// Runs one search per condition and appends what each finds. A row that meets two conditions is
// appended twice until SortUnique removes the repeat and puts the rows in ascending order.
int CDataTable::FindRowsAny(const CSqlVariableArray& conditions, const CTableRowArray* subset, CTableRowArray& out,
                            int64_t max) const
{
    out.RemoveAll();
    const size_t leading = LeadingCondition(*this, conditions);
    CTableRowArray result;
    SearchCondition(*this, conditions[leading], subset, result, max);
    for (size_t i = 0; i < conditions.size(); ++i)
    {
        if (i == leading) continue;
        CTableRowArray found;
        SearchCondition(*this, conditions[i], nullptr, found, max);
        result.Append(found);
    }
    if (result.GetSize() > 1) SortUnique(result);
    out = std::move(result);
    return 0;
}

// Mode 0 replaces out with the matches. Mode 1 adds the matches to the rows of subset: {4, 1} and
// matches {1, 7} give {1, 4, 7}. Another mode returns 0 and leaves out as it was.
int CDataTable::FindRows(int mode, bool any, const CSqlVariableArray& conditions, const CTableRowArray* subset,
                         CTableRowArray& out, int64_t max) const
{
    if (mode == 0) return any ? FindRowsAny(conditions, subset, out, max) : FindRowsAllIn(conditions, subset, out, max);
    if (mode != 1) return 0;
    CTableRowArray matches;
    any ? FindRowsAny(conditions, nullptr, matches, max) : FindRowsAll(conditions, matches, max);
    CTableRowArray result;
    // Merging in a local array lets subset and out be the same array in this mode.
    if (subset) result.Copy(*subset);
    result.Append(matches);
    SortUnique(result);
    out = std::move(result);
    return 0;
}

// Returns true when a requested column does not exist, with result emptied, and false otherwise,
// even when no row matches. A null or empty column list takes all columns. result must be another
// table than this one, because it is cleared before the cells are copied.
bool CDataTable::Select(const CSqlVariableArray& conditions, const std::vector<std::string>* columns,
                        CDataTable& result) const
{
    CTableRowArray rows;
    // Searching before result is cleared means that a condition that throws leaves result
    // untouched.
    FindRowsAll(conditions, rows, -1);
    result.Clear();
    std::vector<int64_t> sources;
    if (columns && !columns->empty())
    {
        for (const auto& name : *columns)
        {
            int64_t position = FindColumnIndex(name);
            if (position < 0)
            {
                result.Clear();
                return true;
            }
            // sources[c] is the position here of result column c, in the order requested: asking
            // for the columns at 2 and 0 gives {2, 0}.
            sources.push_back(position);
        }
    }
    else
    {
        for (int64_t position = 0; position < GetColumnCount(); ++position) sources.push_back(position);
    }
    for (int64_t position : sources) result.AddColumn(GetColumnName(position), GetColumnTypeAt(position));
    if (rows.GetSize() == 0) return false;
    result.AddRows(rows.GetSize());
    for (int64_t n = 0; n < rows.GetSize(); ++n)
        for (size_t c = 0; c < sources.size(); ++c)
            result.CopyCellAt(*this, static_cast<int64_t>(rows[n]), sources[c], n, static_cast<int64_t>(c));
    return false;
}
