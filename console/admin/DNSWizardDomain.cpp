/*
 * Edits the name server list and the two domains in the page's controls. Data goes from the
 * configuration to the controls in Refresh and comes back in OnWizardFinish, so adding, editing,
 * moving and removing rows leave the configuration alone until then. Reading the host's settings
 * is different: it changes the configuration first and then refreshes the controls.
 */
#include "DNSWizardDomain.h"

#include "AdminIds.h"
#include "ArrowIcons.h"
#include "DNSConfiguration.h"
#include "DNSWizard.h"
#include "DNSWizardAddEdit.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"
#include "VyxListControl.h"
#include "WizardSheet.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

CDNSWizardDomain::CDNSWizardDomain() : CWizardPage(IDD_DNS_DOMAIN, 162, 163) {}

void CDNSWizardDomain::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("DNS Servers", 0, QRect(7, 0, 120, 8), -1);
    builder.AddControl<VyxListControl>(QRect(7, 10, 130, 78), IDC_DNS_LIST);
    builder.AddButton("Up", 0, QRect(142, 18, 26, 24), IDC_DNS_UP);
    builder.AddButton("Down", 0, QRect(142, 50, 26, 24), IDC_DNS_DOWN);
    builder.AddButton("Add DNS Server", 0, QRect(7, 92, 72, 14), IDC_DNS_ADD);
    builder.AddButton("Remove DNS Server", 0, QRect(83, 92, 84, 14), IDC_DNS_REMOVE);
    builder.AddStatic("Domain", 0, QRect(178, 12, 130, 8), -1);
    AddEdit(builder, QRect(178, 22, 130, 13), IDC_DNS_DOMAIN);
    builder.AddStatic("Search Domain", 0, QRect(178, 44, 130, 8), -1);
    AddEdit(builder, QRect(178, 54, 130, 13), IDC_DNS_SEARCH_DOMAIN);
    builder.AddButton("Read DNS Setting from this computer", 0, QRect(7, 114, 150, 14), IDC_DNS_READ_HOST);
}

// Looks the control up by its ID, so it works only once BuildControls has made it.
VyxListControl& CDNSWizardDomain::List() const { return *Item<VyxListControl>(IDC_DNS_LIST); }

void CDNSWizardDomain::OnInitDialog()
{
    SetArrowIcon(*Item<QPushButton>(IDC_DNS_UP), 316);
    SetArrowIcon(*Item<QPushButton>(IDC_DNS_DOWN), 315);
    // One column of addresses, the whole width.
    List().SetReportView(true);
    List().header()->hide();
    List().header()->setStretchLastSection(true);
    List().setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Up and Down act on the list alone; its row order is the order saved at Finish.
    Handle(Item<QPushButton>(IDC_DNS_UP), &QPushButton::clicked, [this] { List().MoveSelectedUp(); });
    Handle(Item<QPushButton>(IDC_DNS_DOWN), &QPushButton::clicked, [this] { List().MoveSelectedDown(); });
    Handle(Item<QPushButton>(IDC_DNS_ADD), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_DNS_REMOVE), &QPushButton::clicked, [this] { List().DeleteSelectedItems(); });
    Handle(Item<QPushButton>(IDC_DNS_READ_HOST), &QPushButton::clicked, [this] { OnReadHostSettings(); });
    Handle(&List(), &VyxListControl::doubleClicked, [this] { OnEdit(); });
    Configuration->Load();
    Refresh();
}

void CDNSWizardDomain::Refresh()
{
    Item<QLineEdit>(IDC_DNS_DOMAIN)->setText(ToQ(Configuration->Domain));
    Item<QLineEdit>(IDC_DNS_SEARCH_DOMAIN)->setText(ToQ(Configuration->SearchDomain));
    // Emptied first, since Refresh also runs after the host's settings are read and the old
    // addresses would stay beside the new ones.
    List().DeleteAllItems();
    List().AddItems(Configuration->NameServers);
}

void CDNSWizardDomain::OnSetActive()
{
    // This is the last page, so there is no Next.
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
}

void CDNSWizardDomain::OnAdd()
{
    std::string address;
    if (CDNSWizardAddEdit(address, GetWindow()).DoModal() == IDOK) List().AddItem(address, 0);
}

// Opens the address dialog once for each selected row, from the top. Cancel leaves that row as it
// was and goes on to the next: with rows 0 and 2 selected, cancelling the first dialog still
// brings up the second.
void CDNSWizardDomain::OnEdit()
{
    for (int item = 0; item < List().GetItemCount(); ++item) {
        if (!List().IsItemSelected(item)) continue;
        std::string address = List().GetItemText(item);
        if (CDNSWizardAddEdit(address, GetWindow()).DoModal() == IDOK) List().SetItemText(item, 0, address);
    }
}

void CDNSWizardDomain::OnReadHostSettings()
{
    Configuration->ReadServerHostSettings();
    Refresh();
}

// Takes the controls' contents back into the configuration before saving, so when a refused save
// keeps the sheet open, the configuration already holds the edits.
bool CDNSWizardDomain::OnWizardFinish()
{
    std::vector<std::string> servers;
    List().GetAllTexts(servers);
    Configuration->NameServers = servers;
    Configuration->Domain = FromQ(Item<QLineEdit>(IDC_DNS_DOMAIN)->text());
    Configuration->SearchDomain = FromQ(Item<QLineEdit>(IDC_DNS_SEARCH_DOMAIN)->text());
    return SaveDNSAtFinish(*Configuration);
}
