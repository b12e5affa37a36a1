/*
 * Puts the query results into the template's tree. Each "var" tag whose class can be resolved is
 * replaced by one text node, after which each query fills the table that carries its name as id,
 * taking the cells from the query's result. The queries must therefore have run before FillTables.
 * A bad item inside a "var" tag shows up as a message in the report itself, while a table without
 * rows goes to errors. Data passes through HtmlEscape on its way into a text node.
 */
#include "HTMLEscape.h"
#include "HTMLReport.h"
#include "HTMLTable.h"
#include "HTMLTagFactory.h"
#include "HTMLText.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

const char* const kInvalidCell = "Invalid row or column";

// The date in the format as the C library writes it into 128 characters; empty when longer.
std::string FormatDate(const std::string& format, time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    // strftime returns 0 when the text and its terminator do not fit; the buffer is then
    // undefined, but a length of 0 reads nothing from it.
    const size_t length = std::strftime(text, sizeof text, format.c_str(), &local);
    return std::string(text, length);
}

// Reads a decimal number as scanf's "%d" would, after blanks; false when there is none or it does
// not fit in 64 bits (a caller's range check then refuses it).
bool ReadNumber(std::string_view& text, int64_t& value)
{
    // strtoll needs a terminated string, which a view does not promise, so up to 40 characters are
    // copied first.
    const std::string digits(text.substr(0, 40));
    const char* begin = digits.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    value = number;
    // From "12,3" the value becomes 12 and ",3" stays in text, ready for the caller's check of the
    // comma.
    text.remove_prefix(size_t(end - begin));
    return true;
}

bool CellText(const CDataTable& table, int64_t row, int64_t column, std::string& text)
{
    // The indices come from the template's text, so both ends are checked before the table is
    // touched.
    if (row < 0 || column < 0 || row >= table.GetRowCount() || column >= table.GetColumnCount()) return false;
    text = table.GetStringAt(row, column);
    return true;
}

std::string CellItem(const CDataTable& table, std::string_view item)
{
    // The caller has matched the prefix, so five characters exist. "cell(1,2)" leaves "1,2)",
    // which gives row 1 and column 2, both counted from 0; what follows the second number is
    // ignored.
    item.remove_prefix(5);  // "cell("
    int64_t row = 0, column = 0;
    std::string text;
    if (!ReadNumber(item, row) || item.empty() || item[0] != ',') return kInvalidCell;
    item.remove_prefix(1);
    if (!ReadNumber(item, column) || !CellText(table, row, column, text)) return kInvalidCell;
    return text;
}

std::string FindEntryItem(const CDataTable& table, std::string_view item)
{
    // "findentry(id,7,city)" looks for the first row whose "id" equals 7, ignoring case, and gives
    // that row's "city". Without a proper pair of parentheses the list stays empty and the count
    // check below answers.
    const size_t open = item.find('(');
    const size_t close = item.find(')');
    CStringArrayEx parameters;
    parameters.SetSeparator(',');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        parameters.SplitQuoted(item.substr(open + 1, close - open - 1));
    if (parameters.size() != 3) return "Invalid number of parameters";
    const int64_t key = table.FindColumnIndex(parameters[0]);
    const int64_t wanted = table.FindColumnIndex(parameters[2]);
    if (key < 0 || wanted < 0) return kInvalidCell;
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
        if (EqualNoCase(table.GetStringAt(row, key), parameters[1])) return table.GetStringAt(row, wanted);
    return kInvalidCell;
}

std::string ColumnNameItem(const CDataTable& table, std::string_view item)
{
    item.remove_prefix(11);  // "columnname("
    int64_t column = 0;
    if (!ReadNumber(item, column) || column < 0 || column >= table.GetColumnCount()) return "Invalid Column Index";
    return table.GetColumnName(column);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The value of a query's item, as the text the report shows.
std::string ItemValue(const CHTMLSqlQueryFile& query, std::string_view item)
{
    const CDataTable& table = query.result;
    if (item == "title") return query.title;
    if (item == "sql") return query.text;
    if (item == "brevane") return query.serverText;
    if (StartsWith(item, "cell(")) return CellItem(table, item);
    if (StartsWith(item, "findentry")) return FindEntryItem(table, item);
    if (StartsWith(item, "columnname(")) return ColumnNameItem(table, item);
    if (StartsWith(item, "columncount")) return std::to_string(table.GetColumnCount());
    if (StartsWith(item, "rowcount")) return std::to_string(table.GetRowCount());
    // An unknown item becomes an empty text, so its "var" tag disappears from the report.
    return {};
}

void AppendText(CHTMLTag& cell, std::string_view data)
{
    cell.AppendChild(CHTMLTagFactory::CreateText(HtmlEscape(data)));
}

}  // namespace

void CHTMLReport::FillTables(time_t now)
{
    // Replaced "var" tags are text nodes by the time FillTable copies a template row, and CopyFrom
    // does not carry text over into the copies.
    ReplaceVars(now);
    for (const auto& query : queryFiles) FillTable(*query);
}

void CHTMLReport::ReplaceVars(time_t now)
{
    Root().ForEachNamed(
        "var",
        [&](CHTMLTag& parent, CHTMLTagList::iterator position) {
            CHTMLTag& var = **position;
            // LowerCase covers the whole class, the item behind the colon included, so ItemValue
            // can compare with lower-case words.
            const std::string kind = LowerCase(var.GetAttribute("class"));
            std::string value;
            if (kind == "date") {
                std::string format = "%c";
                if (!var.children.empty())
                    if (const auto* text = dynamic_cast<const CHTMLText*>(var.children.front().get())) {
                        // The first child's text may be "format=%Y", which gives "%Y"; without "="
                        // the whole text is the format, and without a text child "%c" stays.
                        const size_t equals = text->text.find('=');
                        format = equals == std::string::npos ? text->text : text->text.substr(equals + 1);
                    }
                value = FormatDate(format, now);
            } else {
                // "orders:cell(0,1)" splits at the first colon into the query name "orders" and
                // the item "cell(0,1)".
                const size_t colon = kind.find(':');
                if (colon == std::string::npos) return false;
                const std::string name = kind.substr(0, colon);
                const CHTMLSqlQueryFile* query = nullptr;
                for (const auto& candidate : queryFiles)
                    if (candidate->name == name) {
                        query = candidate.get();
                        break;
                    }
                // Answering false keeps the tag as it is and lets the walk go on into its
                // children.
                if (!query) return false;
                value = ItemValue(*query, std::string_view(kind).substr(colon + 1));
            }
            // ReplaceChild deletes the tag that var refers to, so the value has to be complete
            // before this and var must not be used after it. Answering true keeps the walk from
            // descending into the deleted tag.
            parent.ReplaceChild(position, CHTMLTagFactory::CreateText(HtmlEscape(value)));
            return true;
        },
        true);
}

void CHTMLReport::FillTable(const CHTMLSqlQueryFile& query)
{
    // A query without a table of its name is no error: its result may be used by "var" tags alone.
    auto* table = dynamic_cast<CHTMLTable*>(FindById(query.name));
    if (!table) return;
    const CDataTable& result = query.result;
    size_t cells = 0;
    try {
        cells = table->GetColumnCount();
    } catch (const std::invalid_argument&) {
        errors.push_back("Table '" + query.name + "' has no rows");
        return;
    }
    // The table's second row, if there is one, serves as the pattern for the data rows, so its
    // attributes and cell tags are repeated. The copy has no text of its own, which leaves the
    // cells free for the data.
    std::unique_ptr<CHTMLTag> rowTemplate;
    if (const CHTMLTag* second = table->GetRow(1)) {
        rowTemplate = std::make_unique<CHTMLTag>();
        rowTemplate->CopyFrom(*second);
    }
    if (result.GetColumnCount() > 0) {
        // Row 0 exists here, since GetColumnCount would have thrown otherwise.
        CHTMLTag* header = table->GetRow(0);
        auto position = header->children.begin();
        int64_t column = 0;
        // Header cells beyond the result's columns get an empty text; result columns beyond the
        // header cells are not shown.
        for (CHTMLTag* th = header->NextChildNamed(position, "th"); th;
             th = header->NextChildNamed(position, "th"), ++column)
            AppendText(*th, column < result.GetColumnCount() ? result.GetColumnName(column) : std::string());
    }
    for (int64_t row = 0; row < result.GetRowCount(); ++row) {
        CHTMLTag* added = nullptr;
        if (rowTemplate) {
            auto copy = std::make_unique<CHTMLTag>();
            copy->CopyFrom(*rowTemplate);
            added = &table->AppendChild(std::move(copy));
        } else {
            // Cannot be null here: the table has at least its row 0 as a child.
            added = table->AppendRow(cells);
        }
        auto position = added->children.begin();
        int64_t column = 0;
        // Row 0 sets the width: with three cells there, a fourth "td" of a pattern row gets no
        // data.
        for (CHTMLTag* td = added->NextChildNamed(position, "td"); td && size_t(column) < cells;
             td = added->NextChildNamed(position, "td"), ++column)
            AppendText(*td, column < result.GetColumnCount() ? result.GetStringAt(row, column) : std::string());
    }
}
