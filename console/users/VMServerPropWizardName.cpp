/*
 * Edits a vCenter server's name, address and log-in. OnSetActive loads the controls from the
 * record, and SaveControls writes them back on Next, Back, Finish, an address change or a
 * successful Discover. UpdateButtons runs after edits and offers Finish only when the two password
 * fields match and the record validates. m_loading keeps the address handler from saving while the
 * controls are still being loaded.
 */
#include "VMServerPropWizardName.h"

#include "BlowFish.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "HostLookup.h"
#include "IPAddressCtrl.h"
#include "QtText.h"
#include "StringEx.h"
#include "UserPrompts.h"
#include "VCenterIds.h"
#include "VMServerPropertyTable.h"
#include "WizardSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <arpa/inet.h>

#include <cstdio>

namespace {

constexpr size_t kVMServerNameLength = 63;

// As the platform's inet_addr reads it: anything it cannot read shows 255.255.255.255.
void ShowParsedAddress(CIPAddressCtrl& control, const std::string& text)
{
    control.SetAddress(uint32_t(ntohl(inet_addr(text.c_str()))));
}

} // namespace

CVMServerPropWizardName::CVMServerPropWizardName(CVMServerPropertyTable& record)
    : CWizardPage(IDD_VM_SERVER_NAME, IDS_VM_SERVER_NAME_TITLE, IDS_VM_SERVER_NAME_SUBTITLE), m_record(record)
{
}

void CVMServerPropWizardName::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("VCenter Server Name", 0, QRect(14, 10, 80, 9), -1);
    AddEdit(builder, QRect(98, 8, 150, 13), IDC_VM_SERVER_NAME);
    builder.AddStatic("VCenter IP Address", 0, QRect(14, 28, 80, 9), IDC_VM_SERVER_ADDRESS_LABEL);
    builder.AddControl<CIPAddressCtrl>(QRect(98, 26, 100, 13), IDC_VM_SERVER_ADDRESS);
    builder.AddButton("Discover", 0, QRect(204, 25, 50, 14), IDC_VM_SERVER_DISCOVER);
    builder.AddGroupBox("Log In Information", 0, QRect(7, 46, 303, 64), -1);
    builder.AddStatic("User Name", 0, QRect(14, 60, 80, 9), -1);
    AddEdit(builder, QRect(98, 58, 150, 13), IDC_VM_SERVER_USER);
    builder.AddStatic("Password", 0, QRect(14, 76, 80, 9), -1);
    AddEdit(builder, QRect(98, 74, 150, 13), IDC_VM_SERVER_PASSWORD);
    builder.AddStatic("Verify Password", 0, QRect(14, 92, 80, 9), -1);
    AddEdit(builder, QRect(98, 90, 150, 13), IDC_VM_SERVER_VERIFY);
    builder.AddStatic("", 0, QRect(7, 118, 303, 18), IDC_VM_SERVER_STATUS);
}

void CVMServerPropWizardName::OnInitDialog()
{
    // Decided once per dialog; OnSetActive and SaveControls both rely on it to show and store the
    // address or leave it alone.
    m_askAddress = !m_record.UsesNameServer();
    for (int id : {IDC_VM_SERVER_PASSWORD, IDC_VM_SERVER_VERIFY}) Item<QLineEdit>(id)->setEchoMode(QLineEdit::Password);
    Item<QLabel>(IDC_VM_SERVER_STATUS)->setWordWrap(true);
    Handle(Item<QPushButton>(IDC_VM_SERVER_DISCOVER), &QPushButton::clicked, [this] { OnDiscover(); });
    // The name goes into the record at once because Validate works on the record, not on the
    // controls. It is stored at full length here; SaveControls shortens it.
    Handle(Item<QLineEdit>(IDC_VM_SERVER_NAME), &QLineEdit::textChanged, [this] {
        m_record.SetValue("Name", FromQ(Item<QLineEdit>(IDC_VM_SERVER_NAME)->text()));
        UpdateButtons();
    });
    Handle(Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS), &CIPAddressCtrl::FieldChanged, [this] {
        // A change raised while OnSetActive is loading must not save, or the name, user and
        // password fields, not yet filled, would overwrite the record.
        if (!m_loading) SaveControls();
        UpdateButtons();
    });
    // These handlers only compare the fields again; the password itself reaches the record through
    // SaveControls.
    for (int id : {IDC_VM_SERVER_PASSWORD, IDC_VM_SERVER_VERIFY})
        Handle(Item<QLineEdit>(id), &QLineEdit::textChanged, [this] { UpdateButtons(); });
}

void CVMServerPropWizardName::OnSetActive()
{
    m_loading = true;
    auto* address = Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS);
    if (m_askAddress) {
        ShowParsedAddress(*address, m_record.GetValue("IPAddress"));
    } else {
        address->ClearAddress();
        for (int id : {IDC_VM_SERVER_ADDRESS, IDC_VM_SERVER_ADDRESS_LABEL, IDC_VM_SERVER_DISCOVER})
            Item<QWidget>(id)->hide();
    }
    Item<QLineEdit>(IDC_VM_SERVER_NAME)->setText(ToQ(m_record.GetValue("Name")));
    Item<QLineEdit>(IDC_VM_SERVER_USER)->setText(ToQ(m_record.GetValue("Username")));
    // Both fields are filled with the stored form, hidden by the echo mode. SaveControls compares
    // against this copy to tell an untouched password from a newly typed one.
    m_storedPassword = m_record.GetValue("Password");
    for (int id : {IDC_VM_SERVER_PASSWORD, IDC_VM_SERVER_VERIFY}) Item<QLineEdit>(id)->setText(ToQ(m_storedPassword));
    m_loading = false;
    UpdateButtons();
}

int CVMServerPropWizardName::OnWizardNext()
{
    SaveControls();
    return 0;
}

int CVMServerPropWizardName::OnWizardBack()
{
    SaveControls();
    return 0;
}

bool CVMServerPropWizardName::OnWizardFinish()
{
    SaveControls();
    return true;
}

void CVMServerPropWizardName::SaveControls()
{
    std::string name = FromQ(Item<QLineEdit>(IDC_VM_SERVER_NAME)->text());
    // The limit counts bytes: of a 70-byte name the first 63 are stored.
    if (name.size() > kVMServerNameLength) name.resize(kVMServerNameLength);
    m_record.SetValue("Name", name);
    if (m_askAddress) {
        uint8_t fields[4] = {};
        Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS)->GetAddress(fields[0], fields[1], fields[2], fields[3]);
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
        m_record.SetValue("IPAddress", text);
    }
    m_record.SetValue("Username", FromQ(Item<QLineEdit>(IDC_VM_SERVER_USER)->text()));
    const std::string typed(TrimSpace(FromQ(Item<QLineEdit>(IDC_VM_SERVER_PASSWORD)->text())));
    // Three cases: text equal to the stored form was not edited and is written back as it is, so
    // it is not encrypted twice; empty text clears the password; other text is encrypted. The
    // field keeps the typed text, so a second save encrypts that text again and not its hex form.
    if (typed != m_storedPassword && !typed.empty()) {
        m_storedPassword = ConstructDefaultKeyBlowFish()->EncryptToHex(typed);
        m_record.SetValue("Password", m_storedPassword);
    } else {
        m_record.SetValue("Password", typed);
    }
}

void CVMServerPropWizardName::UpdateButtons()
{
    std::string message;
    unsigned flags = PSWIZB_BACK | PSWIZB_DISABLEDFINISH;
    // The fields are compared here because the verify text is not part of the record. A mismatch
    // is reported first, and Validate is then not called.
    if (Item<QLineEdit>(IDC_VM_SERVER_PASSWORD)->text() != Item<QLineEdit>(IDC_VM_SERVER_VERIFY)->text())
        message = "The password and verify password fields do not match";
    else if (m_record.Validate(message))
        flags = PSWIZB_BACK | PSWIZB_FINISH;
    // Without a parent sheet there are no buttons to set, but the status text is still updated.
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
    Item<QLabel>(IDC_VM_SERVER_STATUS)->setText(ToQ(message));
}

void CVMServerPropWizardName::OnDiscover()
{
    // Looks up the name as it stands in the field. When nothing is found, the address and the
    // record stay as they were.
    const auto found = LookupHostAddress(FromQ(Item<QLineEdit>(IDC_VM_SERVER_NAME)->text()));
    if (!found) {
        UserPrompts().MessageBox("VCenter Server IP Address not found", "Error", MB_OK);
        return;
    }
    ShowParsedAddress(*Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS), *found);
    // Saved directly, so that the record holds the found address before UpdateButtons validates
    // it.
    if (!m_loading) SaveControls();
    UpdateButtons();
}
