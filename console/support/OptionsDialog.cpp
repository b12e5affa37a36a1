/*
 * Takes the built dialog, fills it through init and runs it, with store handed to the dialog
 * buttons so that it reads widgets still alive.
 */
#include "OptionsDialog.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "UserPrompts.h"

int RunOptionsDialog(CDlgTemplateBuilder& builder, const std::function<void(QDialog&)>& init,
                     const std::function<void(QDialog&)>& store)
{
    const auto dialog = builder.Take();
    init(*dialog);
    QDialog& shown = *dialog;
    ConnectDialogButtons(shown, [&shown, store] {
        store(shown);
        return true;
    });
    return UserPrompts().RunDialog(shown);
}
