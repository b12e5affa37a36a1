#pragma once
// The terminal page on a real right pane over a scripted server: terminal T1 (id 42) in group G
// (id 7), the resolved "TerminalProps" rows a test gives, and the display clients and terminal
// servers the document keeps.
#include "TerminalServerFixture.h"

#include "GoldenDump.h"
#include "ListDump.h"
#include "TerminalViewPage.h"

// A resolved attribute: name, effective value, the group that supplies it (0: its own), the
// group's use-group flag.
struct Prop
{
    std::string attribute;
    std::string value;
    int64_t fromGroup = 0;
    int useGroup = 0;
};

inline CDataTable PropsTable(const std::vector<Prop>& props)
{
    CDataTable table;
    table.AddColumn("Attribute", 1);
    table.AddColumn("GroupValue", 1);
    table.AddColumn("ValueFromGroup", 3);
    table.AddColumn("UseGroupValue", 3);
    for (const Prop& prop : props) {
        const int64_t row = table.AddRows(1);
        table.SetString(row, "Attribute", prop.attribute);
        table.SetString(row, "GroupValue", prop.value);
        table.SetInt64(row, "ValueFromGroup", prop.fromGroup);
        table.SetInt64(row, "UseGroupValue", prop.useGroup);
    }
    return table;
}

// A procedure's answer.
inline std::string Result(const CDataTable& table) { return "0 result=" + QuotedTable(table); }

class TerminalPageTest : public RightPaneTest
{
protected:
    void SetUp() override
    {
        server.Version = 13;
        ShowPane(page);
        CDataTable tree;
        tree.AddColumn("ParentId", 3);
        tree.AddColumn("TerminalId", 3);
        for (const auto& [parent, id] : {std::pair{0, 7}, std::pair{7, 42}, std::pair{0, 43}}) {
            const int64_t row = tree.AddRows(1);
            tree.SetInt64(row, "ParentId", parent);
            tree.SetInt64(row, "TerminalId", id);
        }
        server.TerminalTree.Build(tree, "ParentId", "TerminalId");
        document.TerminalServerGroups.AddColumn("id", 3);
        document.TerminalServerGroups.AddColumn("Name", 1);
        document.TerminalServers.AddColumn("Id", 3);
        document.TerminalServers.AddColumn("Name", 1);
        for (const auto& [id, name] : {std::pair{3, "Office RDP"}, std::pair{4, "Line Cameras"}}) {
            const int64_t row = document.TerminalServerGroups.AddRows(1);
            document.TerminalServerGroups.SetInt64(row, "id", id);
            document.TerminalServerGroups.SetString(row, "Name", name);
        }
        for (const auto& [id, name] : {std::pair{5, "ts1"}, std::pair{6, "ts2"}}) {
            const int64_t row = document.TerminalServers.AddRows(1);
            document.TerminalServers.SetInt64(row, "Id", id);
            document.TerminalServers.SetString(row, "Name", name);
        }
        terminal.SetTerminal("T1", 42, false, 3, false, false);
        group.SetTerminalGroup("G", 7, false, false);
    }
    void TearDown() override
    {
        transport->ClearAnswers();
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("execute", "0", -1);
        page.SelectTab(-1, &server, &terminal);
        view.hide();
    }
    // The MAC query every tab preparation makes.
    void AnswerMac(const std::string& mac = "00:A0:C5:11:22:33", int times = 1)
    {
        transport->AnswerContaining("SqlQuery", "'MAC'", Rows({{{"Value", mac}}}, {{"Value", 1}}), times);
    }

    TREEITEMDATA terminal;
    TREEITEMDATA group;
    TerminalViewPage page{&view};
};
