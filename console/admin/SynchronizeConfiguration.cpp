/*
 * Offers the server names known to the wizard's server in two lists and turns the selection into
 * connections. Selection changes only switch the buttons; the work is done in OnWizardNext, which
 * stores the names in the shared data, has it connect them and compares versions. Its return value
 * steers the sheet: -1 stays on the page, 0 goes to the next one and a dialog id jumps to that
 * page.
 */
#include "SynchronizeConfiguration.h"

#include "AdminIds.h"
#include "BrevaneConfiguration.h"
#include "DlgTemplateBuilder.h"
#include "Server.h"
#include "SyncData.h"
#include "UserPrompts.h"
#include "VyxListBox.h"
#include "WaitCursor.h"
#include "WizardSheet.h"

CSynchronizeConfiguration::CSynchronizeConfiguration(CSyncData& data)
    : CWizardPage(IDD_SYNC_CONFIGURATION, 187, 188), m_data(data)
{
}

void CSynchronizeConfiguration::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Configuration Source", 0, QRect(7, 4, 145, 8), -1);
    builder.AddControl<VyxListBox>(QRect(7, 14, 145, 125), IDC_SYNC_SOURCE);
    builder.AddStatic("Configuration Destination", 0, QRect(165, 4, 145, 8), -1);
    builder.AddControl<VyxListBox>(QRect(165, 14, 145, 125), IDC_SYNC_DESTINATION);
}

VyxListBox& CSynchronizeConfiguration::Sources() const { return *Item<VyxListBox>(IDC_SYNC_SOURCE); }
VyxListBox& CSynchronizeConfiguration::Destinations() const { return *Item<VyxListBox>(IDC_SYNC_DESTINATION); }

void CSynchronizeConfiguration::OnInitDialog()
{
    Sources().setSelectionMode(QAbstractItemView::SingleSelection);
    Destinations().setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (VyxListBox* list : {&Sources(), &Destinations()}) {
        list->setSortingEnabled(true);
        // The handler is attached before the names go in, so the preselection made further down is
        // noticed as well.
        Handle(list, &QListWidget::itemSelectionChanged, [this] { UpdateButtons(); });
    }
    CBrevaneConfiguration servers(m_data.WizardServer);
    {
        const CWaitCursor wait;
        servers.LoadAutoSync();
    }
    CStringArrayEx names;
    servers.GetNames(names);
    for (const std::string& name : names) {
        Sources().AddString(name, 0);
        Destinations().AddString(name, 0);
    }
    if (m_data.Source)
        for (int row = 0; row < Sources().count(); ++row)
            if (Sources().GetText(row) == m_data.Source->GetName()) Sources().item(row)->setSelected(true);
    UpdateButtons();
}

void CSynchronizeConfiguration::OnSetActive() { UpdateButtons(); }

void CSynchronizeConfiguration::UpdateButtons()
{
    CWizardSheet* sheet = GetParentSheet();
    if (!sheet || !GetWindow()) return;
    // Next needs a selection on both sides. With either list empty the sheet gets only the
    // disabled Finish.
    const bool chosen = !Sources().selectedItems().isEmpty() && !Destinations().selectedItems().isEmpty();
    sheet->SetWizardButtons(chosen ? PSWIZB_NEXT : PSWIZB_DISABLEDFINISH);
}

bool CSynchronizeConfiguration::CheckVersions()
{
    // Stops at the first mismatch, so one box is shown however many destinations differ. Source is
    // dereferenced here, so the caller must have tested it; no destinations gives true.
    for (const CServer* destination : m_data.Destinations) {
        if (destination->Version == m_data.Source->Version) continue;
        UserPrompts().MessageBox("'" + m_data.Source->GetName() + "' and '" + destination->GetName() +
                                     "' have incompatible Corviskline Server Versions. Synchronization between these "
                                     "Corviskline Servers is not possible",
                                 "Incompatible Corviskline Server Versions", MB_OK);
        return false;
    }
    return true;
}

int CSynchronizeConfiguration::OnWizardNext()
{
    // After Back, a second Next starts afresh: connections made by the earlier one are closed
    // before new names are collected.
    m_data.Clear();
    m_data.SourceNames.clear();
    m_data.DestinationNames.clear();
    Sources().GetSelectedStrings(m_data.SourceNames);
    Destinations().GetSelectedStrings(m_data.DestinationNames);
    // Letter case is ignored, so "Alpha" as source and "alpha" as destination are refused. This
    // happens before connecting, so a refused choice opens no connection.
    for (const std::string& source : m_data.SourceNames)
        for (const std::string& destination : m_data.DestinationNames)
            if (SameServerName(source, destination)) {
                UserPrompts().MessageBox("The source Corviskline server cannot be included in the destination list",
                                         "Cannot Sync to self", MB_OK);
                return -1;
            }
    {
        const CWaitCursor wait;
        m_data.Connect();
    }
    // Without a source nothing can follow, so the whole wizard is ended, not just this step.
    if (!m_data.Source || !m_data.Source->IsConnected()) {
        UserPrompts().MessageBox("Could not connect to source. Aborting synchronization", "Synchronization Error",
                                 MB_OK);
        GetParentSheet()->EndDialog(IDCANCEL);
        return -1;
    }
    if (!CheckVersions()) return -1;
    if (!m_data.ShowDifferences) return IDD_SYNC_PREVIEW;
    // With the differences page in use, at least one connected destination is needed to move on.
    return m_data.Destinations.empty() ? -1 : 0;
}
