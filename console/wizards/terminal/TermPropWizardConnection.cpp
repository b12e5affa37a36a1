/*
 * Translates three radio buttons to and from a pair of settings, ConnectionType and UseMetaframe.
 * ICA with YES is Citrix ICA, ICA with NO is device services, and RDP goes with NO. OnSetActive
 * reads the pair into members, a click changes only the members, and StoreSettings writes both
 * back.
 */
#include "TermPropWizardConnection.h"

#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QRadioButton>

CTermPropWizardConnection::CTermPropWizardConnection(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_CONNECTION, headerTitle, headerSubTitle)
{
}

void CTermPropWizardConnection::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Select the connection type", 0, QRect(7, 0, 303, 70), IDC_CONNECTION_BOX);
    builder.AddButton("Citrix ICA", BS_AUTORADIOBUTTON, QRect(21, 16, 200, 10), IDC_CITRIX_ICA);
    builder.AddButton("Citrix Device Services", BS_AUTORADIOBUTTON, QRect(21, 32, 200, 10), IDC_DEVICE_SERVICES);
    builder.AddButton("Remote Desktop Protocol (RDP)", BS_AUTORADIOBUTTON, QRect(21, 48, 200, 10), IDC_RDP);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(7, 78, 80, 10), IDC_CONNECTION_GROUP);
}

void CTermPropWizardConnection::OnInitDialog()
{
    Handle(Item<QRadioButton>(IDC_CITRIX_ICA), &QRadioButton::clicked, [this] { OnCitrixIca(); });
    Handle(Item<QRadioButton>(IDC_DEVICE_SERVICES), &QRadioButton::clicked, [this] { OnDeviceServices(); });
    Handle(Item<QRadioButton>(IDC_RDP), &QRadioButton::clicked, [this] { OnRdp(); });
    Handle(Item<QCheckBox>(IDC_CONNECTION_GROUP), &QCheckBox::clicked, [this] { OnGroupSetting(); });
}

void CTermPropWizardConnection::OnSetActive()
{
    if (!m_pConfig) return;
    auto* group = Item<QCheckBox>(IDC_CONNECTION_GROUP);
    LoadGroupSetting(*group, *m_pConfig, "ConnectionType");
    // A group that takes its type from another group can see the flag but not change it.
    group->setEnabled(Kind() == KIND_TERMINAL_GROUP && IsOwnSetting(*m_pConfig, "ConnectionType"));
    LoadConnectionType();
    m_bModified = false;
    ShowConnectionType();
    UpdateGroupControls();
    UpdateWizardFinishButton(*this, m_pConfig);
}

void CTermPropWizardConnection::LoadConnectionType()
{
    m_strConnectionType = m_pConfig->GetValue("ConnectionType");
    m_bUseMetaframe = m_pConfig->GetValue("UseMetaframe") == "YES";
}

void CTermPropWizardConnection::ShowConnectionType()
{
    // UseMetaframe is looked at first. Without it, a type other than ICA, an empty one included,
    // shows as RDP.
    const int shown = m_bUseMetaframe ? IDC_CITRIX_ICA : m_strConnectionType != "ICA" ? IDC_RDP : IDC_DEVICE_SERVICES;
    // setChecked emits no clicked signal, so showing a stored type does not run Choose or set
    // m_bModified.
    Item<QRadioButton>(shown)->setChecked(true);
}

void CTermPropWizardConnection::UpdateGroupControls()
{
    ShowGroupSetting(*Item<QCheckBox>(IDC_CONNECTION_GROUP), *m_pConfig, "ConnectionType");
    const bool own = IsOwnSetting(*m_pConfig, "ConnectionType");
    for (int id : {IDC_CITRIX_ICA, IDC_DEVICE_SERVICES, IDC_RDP}) Item<QRadioButton>(id)->setEnabled(own);
}

void CTermPropWizardConnection::Choose(const std::string& type, bool useMetaframe)
{
    // Clicking the type already chosen is no change and leaves m_bModified alone.
    if (m_strConnectionType == type && m_bUseMetaframe == useMetaframe) return;
    m_strConnectionType = type;
    m_bUseMetaframe = useMetaframe;
    m_bModified = true;
}

void CTermPropWizardConnection::OnCitrixIca() { Choose("ICA", true); }

void CTermPropWizardConnection::OnDeviceServices() { Choose("ICA", false); }

void CTermPropWizardConnection::OnRdp() { Choose("RDP", false); }

void CTermPropWizardConnection::OnGroupSetting()
{
    // Both halves of the choice come back, so a stored Citrix ICA stays Citrix ICA.
    LoadConnectionType();
    ShowConnectionType();
    UpdateGroupControls();
}

bool CTermPropWizardConnection::StoreSettings()
{
    if (!m_pConfig) return true;
    const bool group = Item<QCheckBox>(IDC_CONNECTION_GROUP)->isChecked();
    m_pConfig->SetValue("ConnectionType", m_strConnectionType, group);
    // Both values get the same group flag, so the halves of the pair do not part. The text must be
    // YES for LoadConnectionType to read it as true.
    m_pConfig->SetValue("UseMetaframe", m_bUseMetaframe ? "YES" : "NO", group);
    return true;
}

int CTermPropWizardConnection::OnWizardNext()
{
    // Storing comes first because the next page is picked from the configuration's value, not from
    // the member. With no configuration the servers page follows.
    StoreSettings();
    return m_pConfig && m_pConfig->GetValue("UseMetaframe") == "YES" ? IDD_METAFRAME : IDD_SERVERS;
}
