// Find and Find Next: a node whose text, or whose terminal's address, MAC or model, holds the
// search text. The terminals' values come from one query per Find; Find Next reuses them.
#include "ComSqlQuery.h"
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "TreeFindDlg.h"
#include "TreeIds.h"
#include "UserPrompts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>

namespace {

// Searches the tree for a text, and for terminals also their address, MAC and model. OnFind takes
// the settings from the dialog, loads the terminals' values with one statement and puts the cursor
// on the terminals item; FindNext then walks on from the cursor, with MatchFindItem judging each
// node. The text, flags, rows and cursor stay in members, so Find Next continues with the values
// of the last Find, even if the database has changed since.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The statement of step one: the terminals' MAC and model rows that may match, all rows when
// neither is searched, and the addresses after them.
std::string FindStatement(const CServer& server, const std::string& text, int flags)
{
    const bool exact = flags & FIND_EXACT;
    const std::string pattern = "%" + text + "%";
    CComSqlQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("Attribute");
    query.AddColumn("Value");
    if (flags & (FIND_TERMINAL_IDS | FIND_MODELS)) {
        std::string attributes;
        if (flags & FIND_TERMINAL_IDS) attributes = "Attribute = 'MAC'";
        if (flags & FIND_MODELS) attributes += std::string(attributes.empty() ? "" : " OR ") + "Attribute = 'Model'";
        // The brackets keep the OR together when the value condition is joined with AND. With both
        // flags the clause reads (Attribute = 'MAC' OR Attribute = 'Model').
        query.AddWhereClause("(" + attributes + ")", "AND");
        query.AddWhereString("Value", exact ? text : pattern, exact ? " = " : " like ", "", true);
    }
    std::string sql = query.GetSql();
    if (flags & FIND_ADDRESSES) {
        // A union needs the same three columns in the same order as the first select. Below
        // version 9 the addresses come unfiltered, and MatchFindItem narrows them.
        sql += " UNION ALL ";
        if (server.Version < 9)
            sql += "select [TerminalId], 'IPAddress' as Attribute, [TerminalIp] as IPAddress from MonitorConnections";
        else
            sql += std::string("select [TerminalId], 'IPAddress' as Attribute, [IPAddress] from TerminalArp where [IPAddress] ") +
                   (exact ? "= " : "like ") + SqlQuoteString(exact ? text : pattern);
    }
    return sql;
}

}  // namespace

// Returns 0 for a match and 1 to go on, as the tree walk expects. An exact search compares the
// whole text with its case; otherwise both sides are put in upper case, so ab1 finds Lab10.
int CLeftView::MatchFindItem(const FindSettings& settings, HTREEITEM node) const
{
    const TREEITEMDATA* data = Data(node);
    if (!data) return 1;
    const bool exact = settings.flags & FIND_EXACT;
    const std::string wanted = exact ? settings.text : Upper(settings.text);
    const auto matches = [&](const std::string& candidate) {
        return exact ? candidate == wanted : Upper(candidate).find(wanted) != std::string::npos;
    };
    if ((settings.flags & FIND_NAMES) && matches(GetTreeCtrl().GetNodeText(node))) return 0;
    if ((data->Kind == KIND_TERMINAL || data->Kind == KIND_TERMINAL_GROUP) && settings.rows) {
        const std::pair<int, const char*> attributes[] = {
            {FIND_ADDRESSES, "IPAddress"}, {FIND_TERMINAL_IDS, "MAC"}, {FIND_MODELS, "Model"}};
        // The flags are tested again because the rows can hold attributes nobody asked for: an
        // address-only search still loads the terminals' other rows.
        for (const auto& [flag, attribute] : attributes)
            if (settings.flags & flag)
                if (const auto value = settings.rows->Find(data->Id, attribute); value && matches(*value)) return 0;
    }
    return 1;
}

void CLeftView::OnFind()
{
    CTreeFindDlg dialog;
    dialog.m_text = m_findText;
    dialog.m_searchNames = m_findFlags & FIND_NAMES;
    dialog.m_searchAddresses = m_findFlags & FIND_ADDRESSES;
    dialog.m_searchTerminalIds = m_findFlags & FIND_TERMINAL_IDS;
    dialog.m_searchModels = m_findFlags & FIND_MODELS;
    dialog.m_exactMatch = m_findFlags & FIND_EXACT;
    dialog.Load();
    // Cancelling returns before any member changes, so Find Next still continues the previous
    // search.
    if (UserPrompts().RunDialog(dialog) != QDialog::Accepted) return;
    m_findText = dialog.m_text;
    m_findFlags = dialog.GetFlags();

    CDataTable rows;
    if (CServer* server = GetDocument().GetServer()) {
        CComSqlQuery query;
        query.SetSql(FindStatement(*server, m_findText, m_findFlags));
        // A failed query leaves only the node texts to match.
        if (!server->Query(query, rows)) rows = CDataTable();
    }
    // Built even without a server, from an empty table, so values of an earlier search can't
    // match.
    m_findRows = std::make_unique<CAttributeRows>(std::move(rows), "TerminalId");
    // A persistent index follows its item when rows are inserted or removed, and turns invalid if
    // the item goes.
    m_findCursor = QPersistentModelIndex(m_terminals ? GetTreeCtrl().IndexOf(m_terminals) : QModelIndex());
    FindNext(false);
}

void CLeftView::OnFindNext() { FindNext(true); }

void CLeftView::FindNext(bool again)
{
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM cursor = m_findCursor.isValid() ? tree.ItemAt(m_findCursor) : nullptr;
    HTREEITEM found = nullptr;
    if (cursor) {
        const FindSettings settings{m_findText, m_findFlags, m_findRows.get()};
        found = tree.FindNextNodeIf(nullptr, cursor, nullptr, [this, &settings](CTreeCtrlEx&, void*, HTREEITEM node) {
            return MatchFindItem(settings, node);
        });
        // Saves where the walk ended for the next call. A null cursor is stored as an invalid
        // index, and the next Find Next then reports that nothing was found.
        m_findCursor = QPersistentModelIndex(cursor ? tree.IndexOf(cursor) : QModelIndex());
    }
    if (!found) {
        UserPrompts().MessageBox("Item not found", "Find", MB_OK);
        return;
    }
    // Find Next holds back repainting while it scrolls and selects, then repaints once.
    if (again) tree.setUpdatesEnabled(false);
    tree.scrollToItem(found, QAbstractItemView::PositionAtTop);
    tree.SelectAndNotify(found);
    if (again) {
        tree.setUpdatesEnabled(true);
        tree.update();
    }
}
