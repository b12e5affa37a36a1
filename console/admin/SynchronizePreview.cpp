/*
 * Shows what Finish is about to copy from and to, as two lists that cannot be selected in. They
 * are filled from the shared data on activation and not once at creation, because going Back can
 * change the servers.
 */
#include "SynchronizePreview.h"

#include "AdminIds.h"
#include "DlgTemplateBuilder.h"
#include "Server.h"
#include "SyncData.h"
#include "VyxListBox.h"
#include "WizardSheet.h"

CSynchronizePreview::CSynchronizePreview(CSyncData& data) : CWizardPage(IDD_SYNC_PREVIEW, 191, 192), m_data(data) {}

void CSynchronizePreview::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Source Corviskline Server", 0, QRect(7, 4, 145, 8), -1);
    builder.AddControl<VyxListBox>(QRect(7, 14, 145, 125), IDC_SYNC_SOURCE);
    builder.AddStatic("Destination Corviskline Servers", 0, QRect(165, 4, 145, 8), -1);
    builder.AddControl<VyxListBox>(QRect(165, 14, 145, 125), IDC_SYNC_DESTINATION);
}

void CSynchronizePreview::OnSetActive()
{
    auto* source = Item<VyxListBox>(IDC_SYNC_SOURCE);
    auto* destinations = Item<VyxListBox>(IDC_SYNC_DESTINATION);
    // Emptying the lists first keeps a second visit from showing the names twice.
    for (VyxListBox* list : {source, destinations}) {
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->clear();
    }
    if (m_data.Source) source->AddString(m_data.Source->GetName(), 0);
    for (const CServer* destination : m_data.Destinations) destinations->AddString(destination->GetName(), 0);
    // As the last page it offers Finish in place of Next.
    GetParentSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
}
