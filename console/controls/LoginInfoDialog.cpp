#include "LoginInfoDialog.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"

#include <QLineEdit>

int CLoginInfoDialog::DoModal()
{
    userName.clear();
    password.clear();
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_LOGIN_INFO, QRect(0, 0, 200, 80),
                serverName.empty() ? "Login Info" : "Login Info for " + serverName, m_parent);
    builder.AddStatic("&User Name:", 0, QRect(7, 9, 50, 10), -1);
    QLineEdit& user = AddEdit(builder, QRect(60, 7, 133, 14), IDC_USER_NAME);
    builder.AddStatic("&Password:", 0, QRect(7, 29, 50, 10), -1);
    QLineEdit& secret = AddEdit(builder, QRect(60, 27, 133, 14), IDC_PASSWORD);
    secret.setEchoMode(QLineEdit::Password);
    AddOkCancel(builder, 88, 58);
    const auto dialog = builder.Take();
    ConnectDialogButtons(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    if (result == IDOK) {
        userName = FromQ(user.text());
        password = FromQ(secret.text());
    }
    secret.clear();
    return result;
}
