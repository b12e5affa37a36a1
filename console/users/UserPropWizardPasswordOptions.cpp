/*
 * Runs a modal dialog that edits the password rules held as attributes of a configuration object.
 * DoModal lays out the controls and hands RunOptionsDialog two callbacks, one that fills the
 * controls and one that stores them. The caller sets m_pConfig before DoModal; the object is
 * changed only in OnOK. The change interval has no attribute for its check box: a positive number
 * of days means ticked, and an empty text is stored when it is clear.
 */
#include "UserPropWizardPasswordOptions.h"

#include "Atoi.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "OptionsDialog.h"
#include "QtText.h"
#include "TermPropWizardPage.h"
#include "UserIds.h"

#include <QCheckBox>
#include <QLineEdit>

#include <utility>

namespace {

// The rule check boxes and their attributes, read and written alike.
const std::pair<int, const char*> kRuleBoxes[] = {{IDC_MUST_HAVE_NUMBER, "PasswordMustHaveNumber"},
                                                   {IDC_MUST_HAVE_CAPITAL, "PasswordMustHaveCapital"},
                                                   {IDC_MUST_HAVE_SYMBOL, "PasswordMustHaveSymbol"},
                                                   {IDC_ALLOW_CHANGE, "AllowPasswordChange"},
                                                   {IDC_REQUIRE_CHANGE, "RequirePasswordChange"}};

}  // namespace

// The builder and the callbacks live only for this call, and the callbacks capture this, so the
// object must outlive the dialog.
int CUserPropWizardPasswordOptions::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_PASSWORD_OPTIONS, QRect(0, 0, 230, 164), "Password Maintainance Options", m_parent);
    builder.AddGroupBox("Password Complexity Requirements", 0, QRect(7, 7, 216, 66), -1);
    builder.AddStatic("Minimum Password Length", 0, QRect(14, 20, 104, 8), -1);
    AcceptDigitsOnly(AddEdit(builder, QRect(122, 18, 30, 12), IDC_MINIMUM_LENGTH));
    builder.AddButton("Must contain numbers", BS_AUTOCHECKBOX, QRect(14, 34, 190, 10), IDC_MUST_HAVE_NUMBER);
    builder.AddButton("Must contain capital letters", BS_AUTOCHECKBOX, QRect(14, 46, 190, 10), IDC_MUST_HAVE_CAPITAL);
    builder.AddButton("Must contain symbols", BS_AUTOCHECKBOX, QRect(14, 58, 190, 10), IDC_MUST_HAVE_SYMBOL);
    builder.AddGroupBox("Password Maintainance", 0, QRect(7, 77, 216, 64), -1);
    builder.AddButton("Allow User to change password", BS_AUTOCHECKBOX, QRect(14, 89, 200, 10), IDC_ALLOW_CHANGE);
    builder.AddButton("Force User to change password at next login", BS_AUTOCHECKBOX, QRect(14, 101, 200, 10),
                      IDC_REQUIRE_CHANGE);
    builder.AddButton("Force User to change password periodically", BS_AUTOCHECKBOX, QRect(14, 113, 200, 10),
                      IDC_CHANGE_PERIODICALLY);
    builder.AddStatic("User must change password every", 0, QRect(24, 127, 128, 8), -1);
    AcceptDigitsOnly(AddEdit(builder, QRect(154, 125, 30, 12), IDC_CHANGE_INTERVAL));
    builder.AddStatic("days", 0, QRect(188, 127, 30, 8), -1);
    AddOkCancel(builder, 118, 146);
    return RunOptionsDialog(
        builder, [this](QDialog& dialog) { OnInitDialog(dialog); }, [this](QDialog& dialog) { OnOK(dialog); });
}

void CUserPropWizardPasswordOptions::OnInitDialog(QDialog& dialog)
{
    auto* periodically = DialogItem<QCheckBox>(dialog, IDC_CHANGE_PERIODICALLY);
    // Using the dialog as context object ends the connection when the dialog is destroyed, so the
    // captured reference is not used after that. Connected before the null check, so the box works
    // the field even without a configuration.
    QObject::connect(periodically, &QCheckBox::clicked, &dialog, [this, &dialog] { OnChangePeriodically(dialog); });
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    // An interval that is no number counts as none.
    const std::string interval = config.GetValue("PasswordChangeInterval");
    auto* days = DialogItem<QLineEdit>(dialog, IDC_CHANGE_INTERVAL);
    // "30" ticks the box and shows 30; "0" or an empty text leaves it clear, with the field empty
    // and disabled.
    const bool periodic = Atoi(interval) > 0;
    periodically->setChecked(periodic);
    days->setText(periodic ? ToQ(interval) : QString());
    days->setEnabled(periodic);
    DialogItem<QLineEdit>(dialog, IDC_MINIMUM_LENGTH)->setText(ToQ(config.GetValue("MinimumPasswordLength")));
    for (const auto& [id, attribute] : kRuleBoxes) DialogItem<QCheckBox>(dialog, id)->setChecked(config.GetValue(attribute) == "YES");
}

// Ticking brings back the stored interval, not what was typed before. With "30" stored, typing 45,
// clearing the box and ticking it again shows 30.
void CUserPropWizardPasswordOptions::OnChangePeriodically(QDialog& dialog)
{
    const bool periodic = DialogItem<QCheckBox>(dialog, IDC_CHANGE_PERIODICALLY)->isChecked();
    auto* days = DialogItem<QLineEdit>(dialog, IDC_CHANGE_INTERVAL);
    // Without a configuration there is no stored interval, so the field starts empty.
    days->setText(periodic && m_pConfig ? ToQ(m_pConfig->GetValue("PasswordChangeInterval")) : QString());
    days->setEnabled(periodic);
}

void CUserPropWizardPasswordOptions::OnOK(QDialog& dialog)
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    const bool periodic = DialogItem<QCheckBox>(dialog, IDC_CHANGE_PERIODICALLY)->isChecked();
    // A clear box stores an empty text, which OnInitDialog reads back as no interval.
    // SetKeepingFlag is used throughout OnOK because this dialog has no group-setting box from
    // which a flag could be taken.
    SetKeepingFlag(config, "PasswordChangeInterval", periodic ? FromQ(DialogItem<QLineEdit>(dialog, IDC_CHANGE_INTERVAL)->text()) : "");
    SetKeepingFlag(config, "MinimumPasswordLength", FromQ(DialogItem<QLineEdit>(dialog, IDC_MINIMUM_LENGTH)->text()));
    // Writes the same two words that OnInitDialog compares with, for the same table of boxes.
    for (const auto& [id, attribute] : kRuleBoxes) SetKeepingFlag(config, attribute, DialogItem<QCheckBox>(dialog, id)->isChecked() ? "YES" : "NO");
}
