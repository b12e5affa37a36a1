/*
 * Edits the path, options and start folder of a linked application directly in the shared group
 * data. OnSetActive copies the data into the edits and Store copies all three back. A change of
 * the path also stores at once, so Data is current by the time Refresh runs, and m_filling keeps
 * that from happening while the page loads.
 */
#include "TSGroupWizardLinkedApp.h"

#include "BrowseForFolder.h"
#include "BrowseLinkedApp.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"

#include <QLineEdit>
#include <QPushButton>

CTSGroupWizardLinkedApp::CTSGroupWizardLinkedApp(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_PELLICOR, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardLinkedApp::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Pellicor Path", 0, QRect(7, 4, 303, 110), -1);
    builder.AddStatic("Program Path and Filename", 0, QRect(14, 16, 200, 9), -1);
    AddEdit(builder, QRect(14, 27, 230, 13), IDC_TSGROUP_APP_PATH);
    builder.AddButton("Browse", 0, QRect(250, 26, 50, 14), IDC_TSGROUP_APP_BROWSE);
    builder.AddStatic("Command Line Options", 0, QRect(14, 48, 200, 9), -1);
    AddEdit(builder, QRect(14, 59, 230, 13), IDC_TSGROUP_APP_OPTIONS);
    builder.AddStatic("Start in the following folder", 0, QRect(14, 80, 200, 9), -1);
    AddEdit(builder, QRect(14, 91, 230, 13), IDC_TSGROUP_APP_FOLDER);
    builder.AddButton("Browse", 0, QRect(250, 90, 50, 14), IDC_TSGROUP_FOLDER_BROWSE);
    AddStatusLine(builder);
}

void CTSGroupWizardLinkedApp::OnInitDialog()
{
    auto* path = Item<QLineEdit>(IDC_TSGROUP_APP_PATH);
    // Store writes all three edits, so options and folder text typed earlier goes into Data along
    // with the path. Those two edits have no handler of their own and otherwise wait for the next
    // Store.
    Handle(path, &QLineEdit::textChanged, [this] {
        if (!m_filling) Store();
        Refresh();
    });
    Handle(Item<QPushButton>(IDC_TSGROUP_APP_BROWSE), &QPushButton::clicked, [this, path] {
        std::string chosen = FromQ(path->text());
        CBrowseLinkedApp browse(chosen, GetWindow());
        // A picked path takes the same route as a typed one: setText fires textChanged, which
        // stores it.
        if (browse.DoModal() == 1) path->setText(ToQ(chosen));
    });
    Handle(Item<QPushButton>(IDC_TSGROUP_FOLDER_BROWSE), &QPushButton::clicked, [this] {
        auto* folder = Item<QLineEdit>(IDC_TSGROUP_APP_FOLDER);
        CBrowseForFolder browse(GetWindow());
        browse.initialFolder = FromQ(folder->text());
        if (browse.DoModal() == 1) folder->setText(ToQ(browse.chosenPath));
    });
}

void CTSGroupWizardLinkedApp::OnSetActive()
{
    // Has to precede the first setText. The path's handler would otherwise run Store while the
    // folder and options edits still hold old text, overwriting the values that the next two lines
    // read.
    m_filling = true;
    Item<QLineEdit>(IDC_TSGROUP_APP_PATH)->setText(ToQ(Data->GetLinkedAppName()));
    Item<QLineEdit>(IDC_TSGROUP_APP_FOLDER)->setText(ToQ(Data->GetLinkedAppDirectory()));
    Item<QLineEdit>(IDC_TSGROUP_APP_OPTIONS)->setText(ToQ(Data->GetLinkedAppCommandOptions()));
    Refresh();
    m_filling = false;
}

void CTSGroupWizardLinkedApp::Store()
{
    Data->SetLinkedApp(FromQ(Item<QLineEdit>(IDC_TSGROUP_APP_PATH)->text()), true);
    Data->SetLinkedAppCommandOptions(FromQ(Item<QLineEdit>(IDC_TSGROUP_APP_OPTIONS)->text()));
    Data->SetLinkedAppDirectory(FromQ(Item<QLineEdit>(IDC_TSGROUP_APP_FOLDER)->text()));
}

int CTSGroupWizardLinkedApp::NextPage() { return IDD_TSGROUP_OVERLAY_LAYOUT; }

int CTSGroupWizardLinkedApp::BackPage()
{
    // Load balancing is tested before the kind, so a load-balanced workstation goes back to the
    // Evenload page, not to the type page.
    if (Data->IsLoadBalanced()) return IDD_TSGROUP_EVENLOAD;
    return IsKind("WORKSTATION") ? IDD_TSGROUP_TYPE : IDD_TSGROUP_SERVERS;
}

bool CTSGroupWizardLinkedApp::NextEnabled() { return Data->UsesOverlays(); }
