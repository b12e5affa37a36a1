/*
 * Drives the add-server command without a user: the answers to its dialogs are queued first,
 * because Run goes through them before it returns.
 */
#include "FrameConnect.h"

#include "CorvisklineApp.h"
#include "DialogButtons.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "ServerInterface.h"
#include "testing/RpcTestServer.h"
#include "ScriptedPrompts.h"

#include <QLineEdit>
#include <QPushButton>

std::function<int(QDialog&)> FillAndConfirm(std::vector<std::pair<int, std::string>> fields)
{
    // The fields are moved into the function, as it is called later, when the dialog opens and the
    // caller's list may be gone.
    return [fields = std::move(fields)](QDialog& dialog) {
        for (const auto& [id, text] : fields) DialogItem<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

void ForgetSavedServers(CCorvisklineApp& app)
{
    while (app.GetServers().GetCount() > 0) app.GetMainFrame()->GetLeftPane().RemoveServer(app.GetServers().GetServerAt(0)->GetName());
}

bool AddServerAsRoot(CCorvisklineApp& app, CScriptedPrompts& prompts, const std::string& address)
{
    ForgetSavedServers(app);
    // Queued in the order the command asks: address, certificate fingerprint, then logon.
    prompts.ExpectDialog("IDD_166", FillAndConfirm({{1091, address}}));
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    prompts.ExpectDialog("IDD_174", FillAndConfirm({{1119, "root"}, {1088, kRootPassword}}));
    return app.GetCommands().Run(32794);
}
