/*
 * Builds data tables from literals, packs them into the reply strings that the scripted transport
 * hands out, and turns recorded calls back into short text. Attributes and Table fill the tables,
 * and ExecReply and CountReply serialise them into quoted replies. ReadableCall goes the other
 * way, unpacking the table inside a recorded execute call so that a test can compare columns and
 * cells instead of raw bytes.
 */
#pragma once
// Scripted server answers for the configuration-object tests: attribute rows as the server
// resolves them, procedure results, and the recorded calls in a readable form.
#include "DataTable.h"
#include "TableReplies.h"
#include "TransportCall.h"

#include <string>
#include <vector>

// One resolved attribute row ("TerminalProps").
struct AttributeRow
{
    int64_t id;
    std::string attribute;
    std::string value;
    std::string groupValue;
    // Both flags default to 0, so a row written as {1, "Name", "", ""} takes nothing from the
    // group.
    int64_t fromGroup = 0;
    int64_t useGroup = 0;
};

inline CDataTable Attributes(int64_t node, const std::vector<AttributeRow>& rows)
{
    CDataTable table;
    table.AddColumn("Id", 3);
    table.AddColumn("TerminalId", 3);
    for (const char* column : {"Attribute", "Value", "GroupValue"}) table.AddColumn(column, 1);
    table.AddColumn("ValueFromGroup", 3);
    table.AddColumn("Type", 1);
    table.AddColumn("UseGroupValue", 3);
    for (const AttributeRow& r : rows) {
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "Id", r.id);
        table.SetInt64(row, "TerminalId", node);
        table.SetString(row, "Attribute", r.attribute);
        table.SetString(row, "Value", r.value);
        table.SetString(row, "GroupValue", r.groupValue);
        table.SetInt64(row, "ValueFromGroup", r.fromGroup);
        table.SetString(row, "Type", "string");
        table.SetInt64(row, "UseGroupValue", r.useGroup);
    }
    table.AcceptChanges();
    return table;
}

// A table of the columns ("name" text, "name:int" 64-bit) and rows of texts.
inline CDataTable Table(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows)
{
    CDataTable table;
    for (const std::string& column : columns) {
        const size_t colon = column.find(':');
        // "InstallId:int" becomes the column InstallId of type 3. Without a colon, find returns
        // npos, substr keeps the whole name and the type is 1. Whatever follows the colon is
        // ignored.
        table.AddColumn(column.substr(0, colon), colon == std::string::npos ? 1 : 3);
    }
    for (const auto& values : rows) {
        const int64_t row = table.AddRows(1);
        for (size_t i = 0; i < values.size(); ++i) {
            // The column's type decides how a cell is stored. Cells of an integer column must hold
            // a number, because std::stoll throws on empty or other text.
            if (table.GetColumnTypeAt(int64_t(i)) == 1)
                table.SetStringAt(row, int64_t(i), values[i]);
            else
                table.SetInt64At(row, int64_t(i), std::stoll(values[i]));
        }
    }
    table.AcceptChanges();
    return table;
}

// Replies to execute use "result=", while RowsReply writes "retcode=0 results=" for SqlQuery, so
// the two are not interchangeable.
inline std::string ExecReply(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return "0 result=" + QuoteText(bytes);
}

inline std::string CountReply(int64_t count) { return RowsReply(Table({"count():int"}, {{std::to_string(count)}})); }

// A procedure call with its input table as "columns: cells | cells".
inline std::string ReadableCall(const std::string& call)
{
    const std::string prefix = "execute(\"";
    const size_t split = call.find("\", \"");
    // Calls of another method, such as SqlQuery, and execute calls without a second quoted
    // argument are returned unchanged.
    if (call.rfind(prefix, 0) != 0 || split == std::string::npos) return call;
    std::string bytes;
    CDataTable input;
    // The substring starts at the opening quote of the second argument and stops before the final
    // ')'. For execute("P", "x") split is 10 and the length 17, giving 3 characters from index 13.
    // Parse fills bytes before FromBuffer reads them, and if either fails the raw call is
    // returned.
    if (!COutValue("in", &bytes).Parse(call.substr(split + 3, call.size() - split - 4)) || input.FromBuffer(bytes) != 0)
        return call;
    // Keeps the call up to the closing quote of the first argument. Two rows of Id and Name then
    // read execute("P", Id,Name: 1,a | 2,b).
    std::string text = call.substr(0, split + 1) + ", ";
    for (int64_t column = 0; column < input.GetColumnCount(); ++column)
        text += (column ? "," : "") + input.GetColumnName(column);
    text += ":";
    for (int64_t row = 0; row < input.GetRowCount(); ++row) {
        text += row ? " |" : "";
        for (int64_t column = 0; column < input.GetColumnCount(); ++column)
            text += (column ? "," : " ") + input.GetStringAt(row, column);
    }
    return text + ")";
}

// A newline follows each call, the last one too, so expected texts must end in one; no calls give
// an empty string.
inline std::string Readable(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls) text += ReadableCall(call) + "\n";
    return text;
}
