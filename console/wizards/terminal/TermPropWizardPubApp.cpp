/*
 * Lets the user name a published application and its ICA browser, and keeps both in the node
 * configuration. OnSetActive copies the values from m_pConfig into the controls, and StoreSettings
 * copies them back when Next is pressed. The application name also goes to ICASERVER on each
 * change of the text, before the page is left. The two group boxes supply the flag passed with
 * each write, so they are loaded before the text.
 */
#include "TermPropWizardPubApp.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QLineEdit>

CTermPropWizardPubApp::CTermPropWizardPubApp(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_PUBLISHED_APP, headerTitle, headerSubTitle)
{
}

void CTermPropWizardPubApp::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Published Application Name", 0, QRect(7, 4, 200, 8), IDC_APP_NAME_LABEL);
    AddEdit(builder, QRect(7, 15, 200, 12), IDC_APP_NAME);
    builder.AddButton("Use Group Published Application Setting", BS_AUTOCHECKBOX, QRect(7, 31, 200, 10),
                      IDC_PUBLISHED_GROUP);
    builder.AddStatic("ICA Browser", 0, QRect(7, 52, 200, 8), IDC_ICA_BROWSER_LABEL);
    AddEdit(builder, QRect(7, 63, 200, 12), IDC_ICA_BROWSER);
    builder.AddButton("Use Group ICA Browser Setting", BS_AUTOCHECKBOX, QRect(7, 79, 200, 10), IDC_ICA_BROWSER_GROUP);
}

void CTermPropWizardPubApp::OnInitDialog()
{
    // textChanged is raised by setText as well as by typing, so OnSetActive reaches
    // OnAppNameChange too; clicked is not raised by setChecked.
    Handle(Item<QLineEdit>(IDC_APP_NAME), &QLineEdit::textChanged, [this] { OnAppNameChange(); });
    for (int id : {IDC_PUBLISHED_GROUP, IDC_ICA_BROWSER_GROUP})
        Handle(Item<QCheckBox>(id), &QCheckBox::clicked, [this] { UpdateButtons(); });
}

void CTermPropWizardPubApp::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    const bool terminalGroup = Kind() == KIND_TERMINAL_GROUP;
    const bool ownName = IsOwnSetting(config, "PublishedAppName");
    const bool ownBrowser = IsOwnSetting(config, "ICABrowser");
    Item<QCheckBox>(IDC_PUBLISHED_GROUP)->setVisible(terminalGroup && ownName);
    Item<QCheckBox>(IDC_ICA_BROWSER_GROUP)->setVisible(terminalGroup && ownBrowser);
    Item<QLineEdit>(IDC_APP_NAME)->setEnabled(ownName);
    Item<QLineEdit>(IDC_ICA_BROWSER)->setEnabled(ownBrowser);
    // The flag boxes are loaded before the text because setText below runs OnAppNameChange, which
    // reads IDC_PUBLISHED_GROUP for its write. In the other order that write would use the state
    // left from before.
    LoadGroupSetting(*Item<QCheckBox>(IDC_PUBLISHED_GROUP), config, "PublishedAppName");
    LoadGroupSetting(*Item<QCheckBox>(IDC_ICA_BROWSER_GROUP), config, "ICABrowser");
    // Filling the name writes it back to ICASERVER, as typing does.
    Item<QLineEdit>(IDC_APP_NAME)->setText(ToQ(config.GetValue("PublishedAppName")));
    Item<QLineEdit>(IDC_ICA_BROWSER)->setText(ToQ(config.GetValue("ICABrowser")));
    // Still needed after setText, since Qt raises no textChanged when the text stays the same, for
    // example an empty name in an empty field.
    UpdateButtons();
}

// Next is offered only while the name field holds text; Back is requested in either case.
void CTermPropWizardPubApp::UpdateButtons()
{
    const bool named = !Item<QLineEdit>(IDC_APP_NAME)->text().isEmpty();
    if (CWizardSheet* sheet = GetParentSheet())
        sheet->SetWizardButtons(FinishButtonFlags(m_pConfig, PSWIZB_BACK | (named ? PSWIZB_NEXT : 0)));
}

void CTermPropWizardPubApp::OnAppNameChange()
{
    if (!m_pConfig) return;
    m_pConfig->SetValue("ICASERVER", FromQ(Item<QLineEdit>(IDC_APP_NAME)->text().trimmed()),
                        Item<QCheckBox>(IDC_PUBLISHED_GROUP)->isChecked());
    UpdateButtons();
}

bool CTermPropWizardPubApp::StoreSettings()
{
    // The values come from the controls, so without a window there is nothing to store and the
    // configuration stays as it is.
    if (!m_pConfig || !GetWindow()) return true;
    m_pConfig->SetValue("ICABrowser", FromQ(Item<QLineEdit>(IDC_ICA_BROWSER)->text().trimmed()),
                        Item<QCheckBox>(IDC_ICA_BROWSER_GROUP)->isChecked());
    m_pConfig->SetValue("PublishedAppName", FromQ(Item<QLineEdit>(IDC_APP_NAME)->text().trimmed()),
                        Item<QCheckBox>(IDC_PUBLISHED_GROUP)->isChecked());
    return true;
}

int CTermPropWizardPubApp::OnWizardNext()
{
    StoreSettings();
    return IDD_LOGIN;
}
