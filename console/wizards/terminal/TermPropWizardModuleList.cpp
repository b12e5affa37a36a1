/*
 * Runs a modal dialog whose list is queried again whenever the type or the advanced checkbox
 * changes. Both handlers write their choice to a member and call FillModules, which builds one
 * statement from these members and the configuration's model. OnOK copies the selected texts to
 * m_descriptions, which the caller reads after DoModal returns. Without a configuration or server
 * the queries give no rows and the lists stay bare.
 */
#include "TermPropWizardModuleList.h"

#include "ComSqlQuery.h"
#include "ConstructSql.h"
#include "DataTable.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "Server.h"
#include "SplitText.h"
#include "TerminalWizardIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <set>

namespace {

constexpr size_t kMaxChosen = 100;

// The rows of the statement on the configuration's server; none without one.
CDataTable Select(CNodeConfiguration* config, CComSqlQuery& query)
{
    CDataTable rows;
    if (config && config->GetServer()) config->GetServer()->Query(query, rows);
    return rows;
}

}  // namespace

int CTermPropWizardModuleList::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_MODULE_LIST, QRect(0, 0, 220, 190), "Attach Module to Terminal", m_parent);
    builder.AddStatic("Module Type", 0, QRect(7, 9, 50, 8), -1);
    builder.AddComboBox(0, QRect(60, 7, 153, 100), IDC_MODULE_TYPE);
    builder.AddButton("Show Advanced Modules", BS_AUTOCHECKBOX, QRect(7, 24, 150, 10), IDC_SHOW_ADVANCED);
    builder.AddItem(kListBoxClass, WS_CHILD | WS_VISIBLE | WS_VSCROLL, QRect(7, 38, 206, 128), IDC_MODULE_CHOICES);
    AddOkCancel(builder, 108, 170);
    // OnInitDialog runs before the handlers are connected and already reaches its controls through
    // m_dialog, so m_dialog has to be set when this callback starts.
    return RunBuiltDialog(builder, m_dialog, [this](QDialog& dialog) {
        OnInitDialog();
        auto* types = DialogItem<QComboBox>(dialog, IDC_MODULE_TYPE);
        // The activated signal comes from a user's choice, not from setCurrentText, so preparing
        // the combo box does not query twice.
        QObject::connect(types, &QComboBox::activated, &dialog, [this, types] {
            m_strType = FromQ(types->currentText());
            FillModules();
        });
        auto* advanced = DialogItem<QCheckBox>(dialog, IDC_SHOW_ADVANCED);
        QObject::connect(advanced, &QCheckBox::clicked, &dialog, [this, advanced] {
            m_bShowAdvanced = advanced->isChecked();
            FillModules();
        });
        ConnectDialogButtons(dialog, [this] {
            OnOK();
            return true;
        });
    });
}

// Starts each run from all types without advanced modules, whatever the two members held before.
void CTermPropWizardModuleList::OnInitDialog()
{
    m_bShowAdvanced = false;
    m_strType = "All Modules";
    auto* list = DialogItem<QListWidget>(*m_dialog, IDC_MODULE_CHOICES);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    CComSqlQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumn("Type");
    const CDataTable rows = Select(m_pConfig, query);
    // The set removes duplicates and sorts: rows with "Touch;Audio" and "Touch" give "All
    // Modules", "Audio", "Touch".
    std::set<std::string> names{m_strType};
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        for (const std::string& type : SplitEvery(rows.GetString(row, "Type"), ';'))
            if (!type.empty()) names.insert(type);
    auto* types = DialogItem<QComboBox>(*m_dialog, IDC_MODULE_TYPE);
    // The list sorts its entries as a sorted combo box does.
    for (const std::string& name : names) types->addItem(ToQ(name));
    // Selected by text because a type that sorts before "All Modules" would take the first row.
    types->setCurrentText(ToQ(m_strType));
    FillModules();
}

void CTermPropWizardModuleList::FillModules()
{
    if (!m_dialog) return;
    CComSqlQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumn("Description");
    // Texts from the catalogue reach the statement only as quoted literals.
    if (m_strType != "All Modules") query.AddWhereClause("listcontains(" + SqlQuoteString(m_strType) + ",Type,';')", "AND");
    const std::string model = m_pConfig ? m_pConfig->GetModel() : "";
    // A model of "OTHER" sees the whole catalogue. A missing configuration gives an empty model,
    // so the visibility rules still apply.
    if (model != "OTHER") {
        query.AddWhereClause("listcontains('Hidden',Visibility,';') = 0", "AND");
        if (!m_bShowAdvanced) query.AddWhereClause("listcontains('Advanced',Visibility,';') = 0", "AND");
        // A module marked just WinKolt is listed for PersonalComputer alone, one marked
        // "WinKolt;Terminal" for both sides, and one with neither mark for the other models.
        if (model == "PersonalComputer")
            query.AddWhereClause("listcontains('WinKolt',Visibility,';')", "AND");
        else
            query.AddWhereClause("(listcontains('Terminal',Visibility,';') OR listcontains('WinKolt',Visibility,';') = 0)", "AND");
    }
    const CDataTable rows = Select(m_pConfig, query);
    auto* list = DialogItem<QListWidget>(*m_dialog, IDC_MODULE_CHOICES);
    // Clearing also drops the selection, so modules picked under one type are not kept when
    // another is shown.
    list->clear();
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) list->addItem(ToQ(rows.GetString(row, "Description")));
}

// Collects the selected rows in the list's sorted order. The limit counts chosen rows, not visited
// ones: of 130 selected, the first 100 shown are kept.
void CTermPropWizardModuleList::OnOK()
{
    auto* list = DialogItem<QListWidget>(*m_dialog, IDC_MODULE_CHOICES);
    m_descriptions.clear();
    for (int row = 0; row < list->count() && m_descriptions.size() < kMaxChosen; ++row)
        if (list->item(row)->isSelected()) m_descriptions.push_back(FromQ(list->item(row)->text()));
}
