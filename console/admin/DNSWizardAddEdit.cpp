/*
 * Edits an address in a modal dialog without touching the caller's string until OK is accepted.
 * The OK handler checks the text and keeps it in a local, which is copied out after the dialog
 * ends.
 */
#include "DNSWizardAddEdit.h"

#include "AddressField.h"
#include "AdminIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "IPAddressCtrl.h"
#include "UserPrompts.h"

int CDNSWizardAddEdit::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_DNS_ADD_EDIT, QRect(0, 0, 186, 60), "DNS Server", m_parent);
    builder.AddStatic("Name Server", 0, QRect(7, 11, 50, 9), -1);
    auto* address = builder.AddControl<CIPAddressCtrl>(QRect(60, 9, 119, 13), IDC_DNS_ADDRESS);
    AddOkCancel(builder, 75, 39);
    const auto dialog = builder.Take();
    ShowAddress(*address, m_address);
    std::string typed;
    ConnectDialogButtons(*dialog, [address, &typed] {
        typed = ReadAddress(*address);
        // An all-zero address is not empty text, so it is refused by value as well.
        if (typed.empty() || typed == "0.0.0.0") {
            UserPrompts().MessageBox("Please enter a valid server IP Address", "Corviskline", MB_OK);
            return false;
        }
        return true;
    });
    const int result = UserPrompts().RunDialog(*dialog);
    if (result == IDOK) m_address = typed;
    return result;
}
