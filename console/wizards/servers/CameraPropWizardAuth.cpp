/*
 * Lets the user edit a camera's user name, password and custom URL on the shared property table.
 * OnSetActive refills the fields from the table and enables them by the model's capabilities, and
 * Store writes them back. The change handlers set up in OnInitDialog keep m_mismatch current, and
 * UpdateButtons turns it into the status text and button state.
 */
#include "CameraPropWizardAuth.h"

#include "CameraPropertyTable.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "PasswordField.h"
#include "ServersWizardIds.h"
#include "StoredValues.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Cuts blanks at both ends and leaves inner ones. For " ab " the first kept index is 1 and the
// last 2, so 2 - 1 + 1 = 2 characters are taken; text of blanks only gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

CCameraPropWizardAuth::CCameraPropWizardAuth(int headerTitle, int headerSubTitle)
    : CCameraPropWizardPage(IDD_CAMERA_AUTH, headerTitle, headerSubTitle)
{
}

void CCameraPropWizardAuth::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Camera Authentication", 0, QRect(7, 2, 303, 62), IDC_CAMERA_AUTH_BOX);
    builder.AddStatic("User Name", 0, QRect(14, 15, 70, 9), IDC_CAMERA_USER_LABEL);
    AddEdit(builder, QRect(90, 13, 150, 13), IDC_CAMERA_USER);
    builder.AddStatic("Password", 0, QRect(14, 31, 70, 9), IDC_CAMERA_PASSWORD_LABEL);
    AddEdit(builder, QRect(90, 29, 150, 13), IDC_CAMERA_PASSWORD);
    builder.AddStatic("Verify Password", 0, QRect(14, 47, 70, 9), IDC_CAMERA_VERIFY_LABEL);
    AddEdit(builder, QRect(90, 45, 150, 13), IDC_CAMERA_VERIFY);
    builder.AddGroupBox("Custom URL", 0, QRect(7, 70, 303, 30), IDC_CAMERA_URL_BOX);
    builder.AddStatic("", 0, QRect(14, 83, 110, 9), IDC_CAMERA_URL_PREFIX);
    AddEdit(builder, QRect(126, 81, 176, 13), IDC_CAMERA_URL_REST);
    builder.AddStatic("", 0, QRect(7, 130, 303, 9), IDC_CAMERA_AUTH_STATUS);
}

void CCameraPropWizardAuth::OnInitDialog()
{
    // Kept from initialisation so that Store can pass it to PasswordToStore beside the field's
    // text.
    m_storedPassword = Table->GetValue("Password");
    for (int id : {IDC_CAMERA_PASSWORD, IDC_CAMERA_VERIFY}) {
        auto* field = Item<QLineEdit>(id);
        field->setEchoMode(QLineEdit::Password);
        // setText triggers this too. While OnSetActive fills the two fields one after the other
        // they may differ for a moment; the second fill makes them equal again.
        Handle(field, &QLineEdit::textChanged, [this] {
            m_mismatch = Item<QLineEdit>(IDC_CAMERA_PASSWORD)->text() != Item<QLineEdit>(IDC_CAMERA_VERIFY)->text();
            UpdateButtons();
        });
    }
}

void CCameraPropWizardAuth::OnSetActive()
{
    Item<QLineEdit>(IDC_CAMERA_USER)->setText(ToQ(Table->GetValue("Username")));
    for (int id : {IDC_CAMERA_PASSWORD, IDC_CAMERA_VERIFY}) Item<QLineEdit>(id)->setText(ToQ(Table->GetValue("Password")));
    // Anything but the exact text "YES", an empty capability included, disables the fields.
    const bool credentials = Table->GetCapability("AUTHENTICATION") == "YES";
    for (int id : {IDC_CAMERA_USER_LABEL, IDC_CAMERA_PASSWORD_LABEL, IDC_CAMERA_VERIFY_LABEL, IDC_CAMERA_USER,
                   IDC_CAMERA_PASSWORD, IDC_CAMERA_VERIFY, IDC_CAMERA_AUTH_BOX})
        Item<QWidget>(id)->setEnabled(credentials);
    const bool custom = Table->GetCapability("ALLOW_CUSTOM_URL") == "YES";
    for (int id : {IDC_CAMERA_URL_REST, IDC_CAMERA_URL_PREFIX, IDC_CAMERA_URL_BOX}) Item<QWidget>(id)->setEnabled(custom);
    // The model's template is the default. A stored URL replaces it only if the model permits one,
    // the attribute exists and its value is not empty.
    std::string url = Table->GetCapability("URLTEMPLATE");
    if (custom && Table->FindAttribute("CustomURL") >= 0 && !Table->GetValue("CustomURL").empty())
        url = Table->GetValue("CustomURL");
    const auto [prefix, rest] = SplitCameraUrl(url);
    Item<QLabel>(IDC_CAMERA_URL_PREFIX)->setText(ToQ(prefix));
    Item<QLineEdit>(IDC_CAMERA_URL_REST)->setText(ToQ(rest));
    UpdateButtons();
}

void CCameraPropWizardAuth::UpdateButtons()
{
    static const std::string kMismatch = "Password and Verify Password do not match.";
    // The second flag needs at least one model option row, since the options page would have
    // nothing to list; the third is withheld while the passwords differ.
    SetButtons(true, Table->GetModelOptions().GetRowCount() > 0, !m_mismatch, IDC_CAMERA_AUTH_STATUS,
               m_mismatch ? &kMismatch : nullptr);
}

void CCameraPropWizardAuth::Store()
{
    Table->SetValue("Username", FromQ(Item<QLineEdit>(IDC_CAMERA_USER)->text()));
    Table->SetValue("Password",
                    PasswordToStore(Trimmed(FromQ(Item<QLineEdit>(IDC_CAMERA_PASSWORD)->text())), m_storedPassword));
    // Joins the fixed prefix and the edited rest, the two halves OnSetActive split for display.
    Table->SetValue("CustomURL", FromQ(Item<QLabel>(IDC_CAMERA_URL_PREFIX)->text() +
                                       Item<QLineEdit>(IDC_CAMERA_URL_REST)->text()));
}
