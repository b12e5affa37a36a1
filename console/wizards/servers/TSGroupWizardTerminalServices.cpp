/*
 * Turns three radio buttons into the group type and connection type of the display client.
 * OnSetActive ticks the button that fits the stored kind, and Store writes both values back and
 * empties the member list if either changed. NextPage branches on the kind held in the data, so it
 * depends on the choice having been stored first.
 */
#include "TSGroupWizardTerminalServices.h"

#include "DlgTemplateBuilder.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"

#include <QRadioButton>

#include <optional>

CTSGroupWizardTerminalServices::CTSGroupWizardTerminalServices(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_TERMINAL_SERVICES, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardTerminalServices::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Select the type of Terminal Server for this Display Client", 0, QRect(14, 6, 290, 8),
                      IDC_TSGROUP_SERVER_TYPE_TEXT);
    builder.AddGroupBox("Terminal Server Type", 0, QRect(14, 20, 220, 58), IDC_TSGROUP_SERVER_TYPE_BOX);
    builder.AddButton("Citrix ICA Servers", BS_AUTORADIOBUTTON, QRect(21, 32, 200, 10), IDC_TSGROUP_ICA);
    builder.AddButton("Citrix Device Services Servers", BS_AUTORADIOBUTTON, QRect(21, 46, 200, 10), IDC_TSGROUP_CDS);
    builder.AddButton("Remote Desktop Protocol Servers", BS_AUTORADIOBUTTON, QRect(21, 60, 200, 10), IDC_TSGROUP_RDP);
    AddStatusLine(builder);
}

void CTSGroupWizardTerminalServices::OnSetActive()
{
    if (!Data) return;
    // RDP is the fallback: a kind that is neither CDS nor METAFRAME shows as RDP.
    const int checked = IsKind("CDS") ? IDC_TSGROUP_CDS : IsKind("METAFRAME") ? IDC_TSGROUP_ICA : IDC_TSGROUP_RDP;
    Item<QRadioButton>(checked)->setChecked(true);
    Refresh();
}

void CTSGroupWizardTerminalServices::Store()
{
    if (!Data) return;
    bool changed = false;
    if (Item<QRadioButton>(IDC_TSGROUP_ICA)->isChecked()) {
        changed = Data->SetGroupType("METAFRAME");
        // The setter stands left of the || so that it runs even when the group type has already
        // changed; the other way round, short-circuiting would skip it.
        changed = Data->SetConnType("ICA") || changed;
    } else if (Item<QRadioButton>(IDC_TSGROUP_RDP)->isChecked()) {
        changed = Data->SetGroupType("RDP");
        Data->SetCitrixPubApp(std::string(), false);
        changed = Data->SetConnType("RDP") || changed;
    } else if (Item<QRadioButton>(IDC_TSGROUP_CDS)->isChecked()) {
        changed = Data->SetGroupType("CDS");
        // CDS and METAFRAME both store ICA here, so in a switch between them the group type is
        // what reveals the change.
        changed = Data->SetConnType("ICA") || changed;
        Data->SetCitrixPubApp(std::string(), false);
        Data->SetICAEncryption("Basic");
    }
    if (changed) Data->SetTerminalServers(CTableIdArray());
}

int CTSGroupWizardTerminalServices::NextPage() { return IsKind("METAFRAME") ? IDD_TSGROUP_ICA : IDD_TSGROUP_TYPE; }

bool CTSGroupWizardTerminalServices::NextEnabled() { return Data && Data->IsNameValid(); }
