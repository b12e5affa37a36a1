/*
 * Decides whether terminals unknown to the server may connect, whether they need a password, and
 * whether they are created automatically from a mask. Three helpers divide the work:
 * UpdateControls enables what the check boxes permit, Write copies the controls to the
 * configuration, and Check shows the status message. OnSetActive loads the controls under
 * m_loading, so that the text handlers do not react to its own changes.
 */
#include "BVConfigUnknownTerm.h"

#include "AdminIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QLineEdit>

CBVConfigUnknownTerm::CBVConfigUnknownTerm()
    : CBVConfigPage(IDD_BVCONFIG_UNKNOWN, 227, 228, PSWIZB_BACK | PSWIZB_NEXT)
{
}

void CBVConfigUnknownTerm::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Unknown Terminals", 0, QRect(7, 0, 303, 72), -1);
    builder.AddButton("Allow unknown terminals to connect", BS_AUTOCHECKBOX, QRect(14, 12, 200, 10), IDC_ALLOW_UNKNOWN);
    builder.AddButton("Require password on unknown terminals", BS_AUTOCHECKBOX, QRect(14, 26, 200, 10),
                      IDC_REQUIRE_PASSWORD);
    builder.AddStatic("Password", 0, QRect(24, 42, 60, 9), -1);
    AddEdit(builder, QRect(90, 40, 110, 13), IDC_UNKNOWN_PASSWORD);
    builder.AddStatic("Confirm", 0, QRect(24, 57, 60, 9), -1);
    AddEdit(builder, QRect(90, 55, 110, 13), IDC_UNKNOWN_CONFIRM);
    builder.AddGroupBox("Automatic Terminal Creation", 0, QRect(7, 76, 303, 52), -1);
    builder.AddButton("Enable AutoCreate", BS_AUTOCHECKBOX, QRect(14, 89, 200, 10), IDC_AUTO_CREATE);
    builder.AddStatic("AutoCreate Mask", 0, QRect(24, 107, 60, 9), -1);
    AddEdit(builder, QRect(90, 105, 110, 13), IDC_AUTO_CREATE_MASK);
    AddStatusLine(builder);
}

void CBVConfigUnknownTerm::OnInitDialog()
{
    for (int id : {IDC_UNKNOWN_PASSWORD, IDC_UNKNOWN_CONFIRM}) Item<QLineEdit>(id)->setEchoMode(QLineEdit::Password);
    for (int id : {IDC_ALLOW_UNKNOWN, IDC_REQUIRE_PASSWORD})
        Handle(Item<QCheckBox>(id), &QCheckBox::clicked, [this] { UpdateControls(); });
    // clicked fires only for the user's action, so setChecked in OnSetActive does not run this
    // handler.
    Handle(Item<QCheckBox>(IDC_AUTO_CREATE), &QCheckBox::clicked, [this] {
        UpdateControls();
        Write();
        Check();
    });
    Handle(Item<QLineEdit>(IDC_AUTO_CREATE_MASK), &QLineEdit::textChanged, [this] {
        // textChanged also fires for setText. Without this test, merely loading the page would
        // write properties back.
        if (m_loading) return;
        Write();
        Check();
    });
    for (int id : {IDC_UNKNOWN_PASSWORD, IDC_UNKNOWN_CONFIRM})
        Handle(Item<QLineEdit>(id), &QLineEdit::textChanged, [this] {
            if (!m_loading) Check();
        });
}

void CBVConfigUnknownTerm::OnSetActive()
{
    m_loading = true;
    Item<QCheckBox>(IDC_ALLOW_UNKNOWN)->setChecked(Flag("AllowUnknown"));
    Item<QCheckBox>(IDC_AUTO_CREATE)->setChecked(Flag("AutoCreate"));
    const std::string password = Property("UnknownPassword");
    for (int id : {IDC_UNKNOWN_PASSWORD, IDC_UNKNOWN_CONFIRM}) Item<QLineEdit>(id)->setText(ToQ(password));
    // This box has no property of its own: a stored password means that one is required. Ticking
    // it and leaving the password empty therefore loads as unticked next time.
    Item<QCheckBox>(IDC_REQUIRE_PASSWORD)->setChecked(!password.empty());
    Item<QLineEdit>(IDC_AUTO_CREATE_MASK)->setText(ToQ(Property("AutoCreateMask")));
    m_loading = false;
    // Loading raised no clicked signal and the text handlers were held back, so both updates are
    // run by hand once the controls agree.
    UpdateControls();
    Check();
}

void CBVConfigUnknownTerm::UpdateControls()
{
    const bool allow = Item<QCheckBox>(IDC_ALLOW_UNKNOWN)->isChecked();
    const bool password = Item<QCheckBox>(IDC_REQUIRE_PASSWORD)->isChecked();
    Item<QWidget>(IDC_AUTO_CREATE)->setEnabled(allow);
    Item<QWidget>(IDC_REQUIRE_PASSWORD)->setEnabled(allow);
    // The mask needs both boxes ticked. Disabling a control leaves its value alone, so Write still
    // stores the AutoCreate flag and the mask while unknown terminals are not allowed.
    Item<QWidget>(IDC_AUTO_CREATE_MASK)->setEnabled(allow && Item<QCheckBox>(IDC_AUTO_CREATE)->isChecked());
    for (int id : {IDC_UNKNOWN_PASSWORD, IDC_UNKNOWN_CONFIRM}) Item<QWidget>(id)->setEnabled(allow && password);
}

void CBVConfigUnknownTerm::Write()
{
    SetFlag("AutoCreate", Item<QCheckBox>(IDC_AUTO_CREATE)->isChecked());
    SetFlag("AllowUnknown", Item<QCheckBox>(IDC_ALLOW_UNKNOWN)->isChecked());
    const bool password = Item<QCheckBox>(IDC_REQUIRE_PASSWORD)->isChecked();
    // Unticking the box erases the stored password at the next Write.
    SetProperty("UnknownPassword", password ? FromQ(Item<QLineEdit>(IDC_UNKNOWN_PASSWORD)->text()) : std::string());
    SetProperty("AutoCreateMask", FromQ(Item<QLineEdit>(IDC_AUTO_CREATE_MASK)->text()));
}

void CBVConfigUnknownTerm::Check()
{
    std::string message;
    if (Item<QCheckBox>(IDC_AUTO_CREATE)->isChecked() && Item<QLineEdit>(IDC_AUTO_CREATE_MASK)->text().isEmpty())
        message = "Please enter an auto-create mask.";
    // Tested second, so a password mismatch replaces the mask message when both apply.
    if (Item<QCheckBox>(IDC_ALLOW_UNKNOWN)->isChecked() &&
        Item<QLineEdit>(IDC_UNKNOWN_CONFIRM)->text() != Item<QLineEdit>(IDC_UNKNOWN_PASSWORD)->text())
        message = "Password and verify Password do not match.";
    ShowStatus(message, true, message.empty());
}

bool CBVConfigUnknownTerm::Leave()
{
    Write();
    return true;
}
