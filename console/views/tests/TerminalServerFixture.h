/*
 * Builds a terminal-server page on a shown pane and turns plain rows of text into the serialized
 * tables that a scripted transport hands back as query results. A test queues answers made by
 * Rows, Samples or History, lets the page run its queries, then reads the recorded calls back
 * through Filtered and QuotedArguments. SetUp selects the node in the plain list, so a test that
 * needs the one below the terminal has to select it first. Both nodes carry server id 5 and differ
 * in the third argument of SetTerminalServer.
 */
#pragma once
// A terminal-server page on a real right pane over a scripted server: a terminal-server node in
// the plain list and the same server below a terminal, and the answers its queries take.
#include "EventLogListCtrlEx.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListCtrlEx.h"
#include "MsRdpContainer.h"
#include "RdpWindow.h"
#include "RightPaneFixture.h"
#include "TerminalServerViewPage.h"
#include "TransportCall.h"
#include "TreeCtrlEx.h"
#include "TreeIds.h"
#include "ViewsIds.h"

#include <QTabBar>

#include <gtest/gtest.h>

#include <bit>

using Row = std::vector<std::pair<std::string, std::string>>;

// A table of the rows' cells as texts, in columns of the types given (1 text, 3 64-bit, 6 double).
inline CDataTable Table(const std::vector<Row>& rows, const std::vector<std::pair<std::string, int>>& columns)
{
    // Columns go in before rows because each cell looks up its type by column name. A row may
    // leave columns out; those cells are not set here.
    CDataTable table;
    for (const auto& [name, type] : columns) table.AddColumn(name, type);
    for (const Row& row : rows) {
        const int64_t r = table.AddRows(1);
        for (const auto& [name, value] : row) {
            const int type = table.GetColumnTypeAt(table.FindColumnIndex(name));
            if (type == 3)
                table.SetInt64(r, name, std::stoll(value));
            else if (type == 6)
                table.SetDouble(r, name, std::stod(value));
            else
                table.SetString(r, name, value);
        }
    }
    return table;
}

// A query's answer of those rows.
inline std::string Rows(const std::vector<Row>& rows, const std::vector<std::pair<std::string, int>>& columns)
{
    std::string bytes;
    // The serialized table is binary, so it is quoted before it goes into the answer line;
    // QuotedArguments undoes the same kind of quoting on calls.
    Table(rows, columns).ToBuffer(bytes);
    return "0x00000000 results=" + QuoteText(bytes) + " retcode=0";
}

inline std::string NoRows() { return "0x00000000 results=\"\" retcode=0"; }

inline std::string Bits(double date) { return std::to_string(std::bit_cast<int64_t>(date)); }

// The quoted texts of a call, unescaped, in order.
inline std::vector<std::string> QuotedArguments(const std::string& call)
{
    std::vector<std::string> texts;
    // The inner loop leaves i on the closing quote, so the next search starts behind it and does
    // not take that quote for an opening one.
    for (size_t i = call.find('"'); i != std::string::npos; i = call.find('"', i + 1)) {
        std::string text;
        for (++i; i < call.size() && call[i] != '"'; ++i) {
            if (call[i] != '\\') {
                text += call[i];
                continue;
            }
            // An escape yields one byte: \x41 gives A and skips its two digits, while an escaped
            // quote or backslash stands for itself and does not end the text.
            const char next = call[++i];
            if (next == 'x') {
                text += char(std::stoi(call.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            }
        }
        texts.push_back(text);
    }
    return texts;
}

inline std::vector<std::string> Filtered(const std::vector<std::string>& calls, const std::vector<std::string>& prefixes)
{
    // Call order is kept. The prefix must match at the very start, so RegisterForCallbacks does
    // not also pick up UnregisterForCallbacks; a call that fits two prefixes would be kept twice.
    std::vector<std::string> kept;
    for (const std::string& call : calls)
        for (const std::string& prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) kept.push_back(call);
    return kept;
}

class TerminalServerPageTest : public RightPaneTest
{
protected:
    void SetUp() override
    {
        transport->Answer("CollectData", "0", -1);
        ShowPane(page);
        // The server below a terminal, and the same server in the plain list.
        TREEITEMDATA terminal;
        terminal.SetTerminal("Press 1", 42, false, 3, false, false);
        // The tree gets copies of the node data; the members stay with the fixture, to be passed
        // to the page by address.
        terminalItem = tree.InsertNode("Press 1", std::make_unique<TREEITEMDATA>(terminal), 0, nullptr);
        underTerminal.SetTerminalServer("ts1", 5, 4, 3);
        belowItem = tree.InsertNode("ts1", std::make_unique<TREEITEMDATA>(underTerminal), 0, terminalItem);
        plain.SetTerminalServer("ts1", 5, 1, 3);
        plainItem = tree.InsertNode("ts1", std::make_unique<TREEITEMDATA>(plain), 0, nullptr);
        Select(plain, plainItem);
    }
    void TearDown() override
    {
        // Leaving the tab may still query, so empty answers are in place before SelectTab(-1)
        // detaches the page.
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
        page.SelectTab(-1, &server, &plain);
        // A pane destroyed while shown would draw its lists after its image lists are gone.
        view.hide();
    }
    void Select(const TREEITEMDATA& node, HTREEITEM item) { document.SetSelection(node, item); }

    CTreeCtrlEx tree{nullptr, 1364};
    HTREEITEM terminalItem = nullptr;
    HTREEITEM belowItem = nullptr;
    HTREEITEM plainItem = nullptr;
    TREEITEMDATA underTerminal;
    TREEITEMDATA plain;
    TerminalServerViewPage page{&view};
};

inline const std::vector<std::pair<std::string, int>> kServerColumns = {
    {"Id", 3},          {"Name", 1},          {"IPAddress", 1},     {"Metaframe", 1},  {"DeviceServices", 1},
    {"RDP", 1},         {"LoadBalanced", 3},  {"ServerUpdate", 1},  {"ProcessUpdate", 1}, {"SessionUpdate", 1},
    {"CPUMin", 1},      {"CPUMax", 1},        {"MemMin", 1},        {"MemMax", 1},     {"SessionMin", 1},
    {"SessionMax", 1}};

// The Graph tab's answers: the sample rows of one refresh.
inline std::string Samples(double time, double cpu, double freeMemory, double totalMemory)
{
    // The three rows share one time stamp. Memory carries free and total, so 256 of 1024 means 75%
    // in use; for Sessions the graph's list shows the second value, 7.
    return Rows({{{"type", "Processor"}, {"Data1", std::to_string(cpu)}, {"Data2", "0"}, {"TimeStamp", Bits(time)}},
                 {{"type", "Memory"}, {"Data1", std::to_string(freeMemory)}, {"Data2", std::to_string(totalMemory)},
                  {"TimeStamp", Bits(time)}},
                 {{"type", "Sessions"}, {"Data1", "2"}, {"Data2", "7"}, {"TimeStamp", Bits(time)}}},
                {{"type", 1}, {"Data1", 6}, {"Data2", 6}, {"TimeStamp", 3}});
}

inline std::string History(std::vector<std::tuple<int64_t, double, double>> rows)
{
    std::vector<Row> table;
    for (const auto& [rowid, value, time] : rows)
        table.push_back({{"rowid", std::to_string(rowid)}, {"Value", std::to_string(value)}, {"TimeStamp", Bits(time)}});
    return Rows(table, {{"rowid", 3}, {"Value", 6}, {"TimeStamp", 3}});
}

