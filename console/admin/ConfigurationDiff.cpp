/*
 * Steps through the destination servers one at a time and lists how each differs from the source.
 * m_current selects the destination, and Next, Back and Remove change it; Refresh then queries
 * both servers again and rebuilds the list. Results come as versions, then modules, terminals and
 * users, then one row for the remaining tables. Next and Back return -1 while there is another
 * destination to show on this page and 0 when the wizard should move on. m_leftBackwards makes a
 * return after Back start again at the first destination.
 */
#include "ConfigurationDiff.h"

#include "AdminIds.h"
#include "ComSqlQuery.h"
#include "ConfigurationCompare.h"
#include "DlgTemplateBuilder.h"
#include "ListCtrl.h"
#include "QtText.h"
#include "Server.h"
#include "SyncData.h"
#include "WaitCursor.h"
#include "WizardSheet.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace {

CDataTable FetchTable(CServer& server, const std::string& table, const std::string& column = "*", bool distinct = false)
{
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.SetDistinct(distinct);
    query.AddColumn(column);
    CDataTable result;
    server.Query(query, result);
    return result;
}

// The first cell of a one-column select, or none.
std::pair<std::string, bool> ReadValue(CServer& server, const std::string& table, const std::string& column,
                                       const std::vector<std::pair<const char*, const char*>>& where)
{
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn(column);
    // The conditions are joined by "AND" after each but the last: two conditions give "AND" and
    // then an empty text.
    for (size_t i = 0; i < where.size(); ++i)
        query.AddWhereString(where[i].first, where[i].second, "=", i + 1 < where.size() ? "AND" : "", true);
    CDataTable result;
    // The flag keeps a missing value apart from an empty one; VersionText shows "N/A" only for the
    // former.
    if (!server.Query(query, result) || result.GetRowCount() == 0 || result.GetColumnCount() == 0) return {{}, false};
    return {result.GetStringAt(0, 0), true};
}

ObjectTables FetchObjects(CServer& server, const char* attributes, const char* tree, const char* idColumn)
{
    // The attribute table holds a row per attribute, so an id repeats there; the distinct select
    // gives one row per object.
    return {FetchTable(server, attributes), FetchTable(server, tree), FetchTable(server, attributes, idColumn, true)};
}

std::set<std::string> TableNames(CServer& server)
{
    CStringArrayEx names;
    server.LoadTableList(names, false);
    return {names.begin(), names.end()};
}

// The column widened to the text and two average characters when it is narrower.
void FitListColumn(CListCtrl& list, int column, const std::string& text)
{
    const int width = list.GetStringWidth(text) + 2 * list.fontMetrics().averageCharWidth();
    // Columns only grow. With text 90 wide and an average character of 6, a column of 100 becomes
    // 102 and one of 110 stays.
    if (list.GetColumnWidth(column) < width) list.SetColumnWidth(column, width);
}

}  // namespace

CConfigurationDiff::CConfigurationDiff(CSyncData& data) : CWizardPage(IDD_CONFIGURATION_DIFF, 189, 190), m_data(data) {}

void CConfigurationDiff::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Source Corviskline Server : ", 0, QRect(7, 4, 118, 8), -1);
    builder.AddStatic("Source", 0, QRect(126, 4, 74, 8), IDC_DIFF_SOURCE);
    builder.AddStatic("Destination Corviskline Server : ", 0, QRect(7, 15, 118, 8), -1);
    builder.AddStatic("Dest", 0, QRect(126, 15, 74, 8), IDC_DIFF_DEST);
    builder.AddButton("Remove this Corviskline Server", 0, QRect(202, 4, 108, 14), IDC_DIFF_REMOVE);
    builder.AddControl<CListCtrl>(QRect(7, 27, 303, 112), IDC_DIFF_LIST);
}

CListCtrl& CConfigurationDiff::List() const { return *Item<CListCtrl>(IDC_DIFF_LIST); }

CServer* CConfigurationDiff::GetDestination() const
{
    const auto& destinations = m_data.Destinations;
    // The sign test comes before the cast, since -1 as size_t would be huge; OnRemoveServer can
    // set -1 for a moment.
    return m_current >= 0 && size_t(m_current) < destinations.size() ? destinations[size_t(m_current)] : nullptr;
}

void CConfigurationDiff::OnInitDialog()
{
    m_current = 0;
    m_leftBackwards = false;
    List().SetReportView(true);
    int column = 0;
    for (const auto& [heading, width] : {std::pair{"", 100}, std::pair{"Source Version", 110},
                                         std::pair{"Destination Version", 110}, std::pair{"Synchronized", 100}}) {
        List().InsertColumn(column, heading, LVCFMT_LEFT, width);
        // A heading is never cut either.
        FitListColumn(List(), column++, heading);
    }
    Handle(Item<QPushButton>(IDC_DIFF_REMOVE), &QPushButton::clicked, [this] { OnRemoveServer(); });
}

void CConfigurationDiff::OnSetActive()
{
    // Coming back from the page after this one keeps m_current, so the last destination shown
    // appears again.
    if (m_leftBackwards) {
        m_current = 0;
        m_leftBackwards = false;
    }
    Refresh();
}

int CConfigurationDiff::OnWizardNext()
{
    // With three destinations, 0 and 1 advance and stay on the page; at 2, 2 + 1 >= 3 lets the
    // wizard go on.
    if (size_t(m_current + 1) >= m_data.Destinations.size()) return 0;
    ++m_current;
    Refresh();
    return -1;
}

int CConfigurationDiff::OnWizardBack()
{
    if (m_current <= 0) {
        m_leftBackwards = true;
        return 0;
    }
    --m_current;
    Refresh();
    return -1;
}

void CConfigurationDiff::OnRemoveServer()
{
    // Read before the decrement, because GetDestination depends on m_current.
    CServer* shown = GetDestination();
    // Stepping back lets the Next click land on the server that slid into the gap. Removing B from
    // A, B, C goes from 1 to 0, then Next shows C at 1; removing A passes through -1 and shows B;
    // removing C leaves two entries, so Next leaves the page.
    --m_current;
    auto& destinations = m_data.Destinations;
    destinations.erase(std::remove(destinations.begin(), destinations.end(), shown), destinations.end());
    if (QPushButton* next = GetParentSheet()->findChild<QPushButton*>(QString::number(ID_WIZNEXT))) next->click();
}

void CConfigurationDiff::AddRow(const DiffRow& row)
{
    const int item = List().InsertItem(LVIF_TEXT, List().GetItemCount(), row.label, 0, 0);
    const std::string texts[] = {row.label, row.source, row.destination, row.synchronized ? "Yes" : "No"};
    for (int column = 0; column < 4; ++column) {
        if (column > 0) List().SetItemText(item, column, texts[column]);
        FitListColumn(List(), column, texts[column]);
    }
}

void CConfigurationDiff::CompareVersions(CServer& source, CServer& destination)
{
    const auto compare = [this](const char* label, const std::pair<std::string, bool>& ours,
                                const std::pair<std::string, bool>& theirs) {
        // The normalized texts are compared, so "v7.1" equals "7.1", and a value absent on both
        // sides gives "N/A" twice and counts as synchronized.
        const std::string sourceText = VersionText(ours.first, ours.second);
        const std::string destinationText = VersionText(theirs.first, theirs.second);
        AddRow({label, sourceText, destinationText, sourceText == destinationText});
    };
    const auto firmware = [](CServer& server) {
        return ReadValue(server, "ServerProperties", "Value", {{"Property", "FirmwareVersion"}});
    };
    const auto termcap = [](CServer& server) {
        return ReadValue(server, "TerminalCapabilities", "V1", {{"Model", "INTERNAL"}, {"Attribute", "VERSION"}});
    };
    compare("Firmware Version", firmware(source), firmware(destination));
    compare("Termcap Version", termcap(source), termcap(destination));
}

void CConfigurationDiff::CompareConfiguration(CServer& source, CServer& destination)
{
    // Five of these are covered by the separate rows Refresh adds, so a difference there is not
    // reported again here; triggerdata is left out altogether.
    static const std::set<std::string> kCompared = {"Terminals", "Tree", "Modules", "Users", "UserTree", "triggerdata"};
    const std::set<std::string> theirs = TableNames(destination);
    bool equal = true;
    // Once one table differs, the rest are passed over without being fetched. Tables the
    // destination lacks do not affect the result.
    for (const std::string& table : TableNames(source)) {
        // A name from the server stands in a statement only when it is a plain identifier.
        if (!equal || kCompared.count(table) || !theirs.count(table) || !IsPlainIdentifier(table)) continue;
        equal = TablesEqual(FetchTable(source, table), FetchTable(destination, table));
    }
    AddRow({"Configuration", "N/A", "N/A", equal});
}

void CConfigurationDiff::Refresh()
{
    const CWaitCursor wait;
    GetParentSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
    CServer* source = m_data.Source;
    CServer* destination = GetDestination();
    // With a single destination, removal would leave nothing to compare.
    Item<QPushButton>(IDC_DIFF_REMOVE)->setVisible(m_data.Destinations.size() > 1);
    Item<QLabel>(IDC_DIFF_SOURCE)->setText(ToQ(source ? source->GetName() : std::string()));
    Item<QLabel>(IDC_DIFF_DEST)->setText(ToQ(destination ? destination->GetName() : std::string()));
    // Emptied before the null test, so no rows of an earlier server stay on view.
    List().DeleteAllItems();
    if (!source || !destination) return;
    CompareVersions(*source, *destination);
    std::vector<DiffRow> rows;
    // Module rows are matched by ModID and labelled by Description, with no column left out; if
    // none differs, a single "Modules" row appears.
    CompareKeyedTable(FetchTable(*source, "Modules"), FetchTable(*destination, "Modules"),
                      {"ModID", "Description", "Module - %s", "Modules", "Version", {}}, rows);
    CompareObjects(FetchObjects(*source, "Terminals", "Tree", "TerminalId"),
                   FetchObjects(*destination, "Terminals", "Tree", "TerminalId"), "TerminalId", "Terminal - %s", rows);
    CompareObjects(FetchObjects(*source, "Users", "UserTree", "UserId"),
                   FetchObjects(*destination, "Users", "UserTree", "UserId"), "UserId", "User - %s", rows);
    for (const DiffRow& row : rows) AddRow(row);
    CompareConfiguration(*source, *destination);
}
