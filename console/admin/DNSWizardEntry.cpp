/*
 * Chooses between using name servers or none, and that choice decides what Finish does. OnChoice
 * puts it in the shared configuration, and SetButtons offers Next only when name servers are used.
 */
#include "DNSWizardEntry.h"

#include "AdminIds.h"
#include "DNSConfiguration.h"
#include "DNSWizard.h"
#include "DlgTemplateBuilder.h"
#include "WizardSheet.h"

#include <QLabel>
#include <QRadioButton>

CDNSWizardEntry::CDNSWizardEntry() : CWizardPage(IDD_DNS_ENTRY, 160, 161) {}

void CDNSWizardEntry::BuildControls(CDlgTemplateBuilder& builder)
{
    static_cast<QLabel*>(builder.AddStatic("The Domain Name Server Wizard defines the Name Server settings for your "
                                           "network.",
                                           0, QRect(14, 8, 290, 20), -1))
        ->setWordWrap(true);
    builder.AddButton("System using a DNS server", BS_AUTORADIOBUTTON, QRect(28, 44, 200, 10), IDC_USES_DNS);
    builder.AddButton("System without a DNS server", BS_AUTORADIOBUTTON, QRect(28, 62, 200, 10), IDC_NO_DNS);
}

void CDNSWizardEntry::OnInitDialog()
{
    // Load set UsesDNS from whether the stored list had an address, so the page opens on the
    // stored state.
    Item<QRadioButton>(Configuration->UsesDNS ? IDC_USES_DNS : IDC_NO_DNS)->setChecked(true);
    Handle(Item<QRadioButton>(IDC_USES_DNS), &QRadioButton::clicked, [this] { OnChoice(true); });
    Handle(Item<QRadioButton>(IDC_NO_DNS), &QRadioButton::clicked, [this] { OnChoice(false); });
}

void CDNSWizardEntry::OnChoice(bool usesDNS)
{
    Configuration->UsesDNS = usesDNS;
    SetButtons();
}

void CDNSWizardEntry::SetButtons()
{
    if (CWizardSheet* sheet = GetParentSheet())
        sheet->SetWizardButtons(Configuration->UsesDNS ? PSWIZB_NEXT | PSWIZB_FINISH : PSWIZB_FINISH);
}

void CDNSWizardEntry::OnSetActive() { SetButtons(); }

bool CDNSWizardEntry::OnWizardFinish()
{
    // Finishing here with name servers in use saves nothing; the stored row stays as it was.
    if (Configuration->UsesDNS) return true;
    // Empty fields are what turns DNS off: UsesDNS has no column, and Load sets it to false when
    // the list is empty.
    Configuration->NameServers.clear();
    Configuration->Domain.clear();
    Configuration->SearchDomain.clear();
    return SaveDNSAtFinish(*Configuration);
}
