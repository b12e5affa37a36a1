/*
 * Asks for a physical workstation's address and display name, or for a host name alone, and checks
 * the input before handing it back. The caller sets the mode flags and start values first;
 * OnInitDialog shapes the dialog from them. OnOK writes the members only once its checks have
 * passed, so a refused or cancelled dialog leaves the caller's values alone.
 */
#include "TermPropWizardDCAddWorkstation.h"

#include "AddressField.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "IPAddressCtrl.h"
#include "QtText.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "WorkstationEntry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

int CTermPropWizardDCAddWorkstation::DoModal()
{
    CDlgTemplateBuilder builder;
    QDialog& dialog = BeginDialog(builder, IDD_ADD_WORKSTATION, QRect(0, 0, 230, 76), "Add Workstation", m_parent);
    builder.AddStatic("Workstation IP Address", 0, QRect(10, 12, 100, 8), IDC_WORKSTATION_ADDRESS_LABEL);
    builder.AddControl<CIPAddressCtrl>(QRect(114, 9, 106, 13), IDC_WORKSTATION_ADDRESS);
    builder.AddStatic("Workstation Display Name", 0, QRect(10, 32, 100, 8), IDC_WORKSTATION_NAME_LABEL);
    AddEdit(builder, QRect(114, 29, 106, 13), IDC_WORKSTATION_NAME);
    AddOkCancel(builder, 62, 52);
    const auto owned = builder.Take();
    OnInitDialog(dialog);
    ConnectDialogButtons(dialog, [this, &dialog] { return OnOK(dialog); });
    return UserPrompts().RunDialog(dialog);
}

void CTermPropWizardDCAddWorkstation::OnInitDialog(QDialog& dialog)
{
    DialogItem<QPushButton>(dialog, 1)->setText(m_bEdit ? "Save" : "Add");
    auto* address = DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS);
    // Host name mode reuses the name field and hides the address, so m_strAddress passes through
    // unchanged.
    if (m_bHostNameMode) {
        address->hide();
        DialogItem<QLabel>(dialog, IDC_WORKSTATION_ADDRESS_LABEL)->hide();
        DialogItem<QLabel>(dialog, IDC_WORKSTATION_NAME_LABEL)->setText("Workstation Hostname");
    } else {
        ShowAddress(*address, m_strAddress);
    }
    DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->setText(ToQ(m_strDisplayName));
}

bool CTermPropWizardDCAddWorkstation::OnOK(QDialog& dialog)
{
    const std::string name = FromQ(DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->text());
    // The stored list separates entries with ";" and fields with ",".
    if (!IsStorableWorkstationText(name)) {
        UserPrompts().MessageBox("A workstation name may not contain ',' or ';'", "Add Workstation", MB_OK);
        return false;
    }
    if (m_bHostNameMode) {
        if (name.empty()) {
            UserPrompts().MessageBox("Please enter the workstation's host name", "Add Workstation", MB_OK);
            return false;
        }
        m_strDisplayName = name;
        return true;
    }
    const auto* address = DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS);
    uint8_t fields[4] = {0, 0, 0, 0};
    // GetAddress returns the number of fields filled in, so a partly typed address is refused too.
    // The display name may stay empty here; only host name mode demands one.
    if (address->GetAddress(fields[0], fields[1], fields[2], fields[3]) != 4) {
        UserPrompts().MessageBox("Please enter the workstation's IP address", "Add Workstation", MB_OK);
        return false;
    }
    // std::to_string takes the uint8_t as an integer, so a field of 10 becomes the text "10" and
    // not a control character.
    m_strAddress = std::to_string(fields[0]) + "." + std::to_string(fields[1]) + "." + std::to_string(fields[2]) + "." +
                   std::to_string(fields[3]);
    m_strDisplayName = name;
    return true;
}
