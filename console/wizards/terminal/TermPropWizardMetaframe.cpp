/*
 * Carries two settings, ICAEncryption and UsePublishedApp, from the node configuration to the
 * controls and back. OnInitDialog fills the level list and connects the handlers once; OnSetActive
 * reloads both settings at each showing, so it overwrites what the controls held. Next and Back
 * both store before they name the page to go to, and the published application answer decides
 * where Next leads.
 */
#include "TermPropWizardMetaframe.h"

#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "StoredValues.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

CTermPropWizardMetaframe::CTermPropWizardMetaframe(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_METAFRAME, headerTitle, headerSubTitle)
{
}

void CTermPropWizardMetaframe::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Encryption", 0, QRect(7, 0, 303, 50), IDC_ENCRYPTION_BOX);
    builder.AddComboBox(0, QRect(17, 14, 150, 80), IDC_ENCRYPTION);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(17, 34, 80, 10), IDC_ENCRYPTION_GROUP);
    builder.AddGroupBox("Are you using Published Applications?", 0, QRect(7, 58, 303, 60), IDC_PUBLISHED_BOX);
    builder.AddButton("Yes", BS_AUTORADIOBUTTON, QRect(17, 72, 60, 10), IDC_PUBLISHED_YES);
    builder.AddButton("No", BS_AUTORADIOBUTTON, QRect(17, 86, 60, 10), IDC_PUBLISHED_NO);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(17, 102, 80, 10), IDC_PUBLISHED_GROUP);
}

void CTermPropWizardMetaframe::OnInitDialog()
{
    auto* list = Item<QComboBox>(IDC_ENCRYPTION);
    // The rows must keep the order of kEncryptionLevels, because SelectEncryption uses the result
    // of FindEncryptionLevel as a row index.
    for (const char* level : kEncryptionLevels) list->addItem(level);
    Handle(Item<QCheckBox>(IDC_ENCRYPTION_GROUP), &QCheckBox::clicked, [this] { SelectEncryption(); });
    // Qt emits clicked for the user's clicks but not for setChecked, so loading the page in
    // OnSetActive leaves the member alone.
    Handle(Item<QRadioButton>(IDC_PUBLISHED_YES), &QRadioButton::clicked, [this] { m_strUsePublishedApp = "YES"; });
    Handle(Item<QRadioButton>(IDC_PUBLISHED_NO), &QRadioButton::clicked, [this] { m_strUsePublishedApp = "NO"; });
    if (m_pConfig && !m_pConfig->IsConnected())
        if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
}

void CTermPropWizardMetaframe::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    auto* encryptionGroup = Item<QCheckBox>(IDC_ENCRYPTION_GROUP);
    auto* publishedGroup = Item<QCheckBox>(IDC_PUBLISHED_GROUP);
    LoadGroupSetting(*encryptionGroup, config, "ICAEncryption");
    LoadGroupSetting(*publishedGroup, config, "UsePublishedApp");
    const bool terminalGroup = Kind() == KIND_TERMINAL_GROUP;
    // The group checkboxes appear just for a terminal group, and there just for a setting that is
    // its own.
    encryptionGroup->setVisible(terminalGroup && IsOwnSetting(config, "ICAEncryption"));
    publishedGroup->setVisible(terminalGroup && IsOwnSetting(config, "UsePublishedApp"));
    SelectEncryption();
    m_strUsePublishedApp = config.GetValue("UsePublishedApp");
    // Anything but exactly "YES" checks No, yet the member keeps the text as read until the user
    // clicks a button.
    const bool yes = m_strUsePublishedApp == "YES";
    Item<QRadioButton>(yes ? IDC_PUBLISHED_YES : IDC_PUBLISHED_NO)->setChecked(true);
    const bool ownPublished = IsOwnSetting(config, "UsePublishedApp");
    for (int id : {IDC_PUBLISHED_YES, IDC_PUBLISHED_NO}) Item<QRadioButton>(id)->setEnabled(ownPublished);
    UpdateControls();
}

// Puts the combo box back to the configuration's level, so a click on the group checkbox drops a
// choice not yet stored.
void CTermPropWizardMetaframe::SelectEncryption()
{
    // An empty value begins every entry; it shows the first, as a value of no entry does.
    Item<QComboBox>(IDC_ENCRYPTION)->setCurrentIndex(FindEncryptionLevel(m_pConfig->GetValue("ICAEncryption")));
}

void CTermPropWizardMetaframe::UpdateControls()
{
    Item<QComboBox>(IDC_ENCRYPTION)->setEnabled(IsOwnSetting(*m_pConfig, "ICAEncryption"));
    UpdateWizardFinishButton(*this, m_pConfig);
}

bool CTermPropWizardMetaframe::StoreSettings()
{
    // Having nothing to store, or no window to read from, counts as success.
    if (!m_pConfig || !GetWindow()) return true;
    m_pConfig->SetValue("UsePublishedApp", m_strUsePublishedApp, Item<QCheckBox>(IDC_PUBLISHED_GROUP)->isChecked());
    m_pConfig->SetValue("ICAEncryption", FromQ(Item<QComboBox>(IDC_ENCRYPTION)->currentText()),
                        Item<QCheckBox>(IDC_ENCRYPTION_GROUP)->isChecked());
    return true;
}

int CTermPropWizardMetaframe::OnWizardNext()
{
    StoreSettings();
    // Tests the member, not the buttons: a value that is neither "YES" nor "NO" goes on to the
    // servers page.
    return m_strUsePublishedApp == "YES" ? IDD_PUBLISHED_APP : IDD_SERVERS;
}

int CTermPropWizardMetaframe::OnWizardBack()
{
    StoreSettings();
    return IDD_CONNECTION;
}
