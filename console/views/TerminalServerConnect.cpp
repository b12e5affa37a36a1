// The Connect tab of the terminal-server page: a remote desktop of the server over the page.
#include "TerminalServerViewPage.h"

#include "CoreIds.h"
#include "PageHost.h"
#include "ListCtrlEx.h"
#include "MsRdpContainer.h"
#include "PostedMessage.h"
#include "RdpWindow.h"
#include "RemoteViewOptions.h"
#include "ScrambledPassword.h"
#include "Server.h"
#include "ViewsIds.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

// Gives 2 for an interactive session, 1 for view only and 0 for none. The connect right, whose
// name depends on the server version, is required first: "Shadow" without it still gives 0. A
// missing server or failed permission read also gives 0.
int TerminalServerViewPage::GetConnectRight(CServer* server)
{
    CStringArrayEx rights;
    if (!server || !server->GetPermissions(rights)) return 0;
    const auto has = [&rights](const char* name) { return std::find(rights.begin(), rights.end(), name) != rights.end(); };
    if (!has(server->Version < 10 ? "Terminal Server Admin" : "Connect To Terminal Servers")) return 0;
    if (has("Interactive Shadow")) return 2;
    return has("Shadow") ? 1 : 0;
}

void TerminalServerViewPage::ConnectRdp(CServer* server, const std::string& serverName, int right)
{
    ShowBothLists(false);
    // Kept for OnSysCommand, which checks it before passing keys on.
    m_connectRight = right;
    try {
        // Replacing the pointer destroys a window left from an earlier connection.
        m_rdp = std::make_unique<CRdpWindow>();
        m_rdp->Create(PageRect(), m_view);
        m_rdp->SetServer(serverName);
        const CRemoteViewOptions options = RemoteViewOptions();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen, full screen falls back to the configured size.
        if (options.fullScreen && screen)
            m_rdp->SetDesktopSize(screen->size().width(), screen->size().height());
        else
            m_rdp->SetDesktopSize(options.width, options.height);
        m_rdp->SetColorDepth(options.colorDepth);
        m_rdp->SetConnectToConsole(options.connectToConsole);
        if (options.scaleShadow != 0) m_rdp->SetScaledToWindow(1);
        // Stored credentials are handed over just for an interactive session with auto login on; a
        // view-only user gets none.
        if (right == 2 && options.autoLogin && server) {
            CComSqlQuery query;
            query.SetTable("TerminalServers", CConstructSql::StatementSelect);
            for (const char* column : {"Username", "Password", "Domain"}) query.AddColumn(column);
            query.AddWhereString("Name", serverName, "=", "", true);
            CDataTable credentials;
            server->Query(query, credentials);
            if (credentials.GetRowCount() > 0) {
                m_rdp->SetUserName(credentials.GetString(0, "Username"));
                m_rdp->SetDomain(credentials.GetString(0, "Domain"));
                CScrambledPassword password;
                password.SetScrambled(credentials.GetString(0, "Password"));
                m_rdp->SetPassword(password.GetPlain());
            }
        }
        // All settings are made before Connect, which starts the session with them.
        m_rdp->SetRedirection(options.accessDrives, 0, 0, 0, 0);
        m_rdp->Connect();
        m_rdp->show();
        m_rdp->raise();
    } catch (const std::exception&) {
        // The window keeps whatever it got; it shows its own failures.
    }
}

void TerminalServerViewPage::DisconnectRdp()
{
    if (m_rdp) {
        // A failing disconnect must not keep the window alive, so its exception is swallowed and
        // the reset and the return to the list still happen.
        try {
            if (m_rdp->IsConnected()) m_rdp->Disconnect();
        } catch (const std::exception&) {
        }
        m_rdp.reset();
    }
    ShowList(m_mainList);
    if (m_view) m_view->update();
}

void TerminalServerViewPage::GoFullScreen()
{
    if (!m_rdp) return;
    CPostedMessage message(MSG_RDP_EVENT, RDP_EVENT_GO_FULL_SCREEN);
    // sendEvent delivers before it returns, so the message can live on the stack.
    QCoreApplication::sendEvent(m_rdp.get(), &message);
}

void TerminalServerViewPage::OnSysCommand(int code, intptr_t flags)
{
    if (!m_rdp) return;
    switch (code) {
    // The bit of value 2 in the flags means scaling: flags 3 turns it on, flags 1 turns it off.
    case SC_SHADOW_OPTIONS: m_rdp->SetScaledToWindow((flags & 2) ? 1 : 0); break;
    case SC_FULL_SCREEN: GoFullScreen(); break;
    default:
        // A view-only session takes no keys.
        if (m_connectRight == 2) m_rdp->SysCommand(code, flags);
        break;
    }
}
