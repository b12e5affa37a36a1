/*
 * Drives the shadow of one terminal through command rows in the database, three timers and a
 * viewer session. Connect either queues a permission request, which Poll then follows once a
 * second, or goes straight on to StartViewer. The session reports back through posted messages
 * carrying its serial number, and event() uses that number to tell the current session from one
 * already replaced. When a session ends by itself, a status line is shown and the restart timer
 * leads back to Connect; Stop disarms that timer first.
 */
#include "VNCWindow.h"

#include "ControlsIds.h"
#include "Server.h"
#include "StatusText.h"
#include "UserPrompts.h"

#include <QPainter>

namespace {

const char* const kTerminalCommands = "TerminalCommands";

// The one-line form of a text written over two.
std::string OneLine(std::string text)
{
    for (size_t at; (at = text.find("\n\r")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

}  // namespace

CVNCWindow::CVNCWindow() { m_target->Set(this); }

CVNCWindow::CVNCWindow(const QRect& rect, QWidget* parent, int id) : WrapNonMFCWindow(rect, parent, id)
{
    m_target->Set(this);
}

CVNCWindow::~CVNCWindow()
{
    // The session shares this target, so it is cleared before the session is destroyed: nothing
    // posted while the session winds down may reach a window that is being torn down.
    m_target->Clear();
    m_session.reset();
}

void CVNCWindow::Start()
{
    m_autoRestart = true;
    // The working copy of m_askFirst. Poll clears it after a YES so that its call of Connect goes
    // on to the viewer; each Start sets it afresh, so the person at the terminal is asked again.
    m_asking = m_askFirst;
    Connect();
}

void CVNCWindow::Stop()
{
    // A restart armed before would otherwise start a new shadow after the stop.
    KillTimer(kRestartTimer);
    m_autoRestart = false;
    Disconnect();
}

bool CVNCWindow::IsShadowActive() const { return (m_session && m_session->IsRunning()) || m_permissionRequested; }

// No server, a failed query and no matching row all give 0, so callers treat an unknown state as
// nothing pending and queue their own command.
int64_t CVNCWindow::CountCommands(const std::string& function)
{
    if (!m_server) return 0;
    CComSqlQuery query;
    query.SetTable(kTerminalCommands, CConstructSql::StatementSelect);
    query.AddColumn("count()");
    query.AddWhereInt64("TermId", m_terminalId, "=", "AND");
    query.AddWhereString("CmdFunction", function, "=", "", true);
    CDataTable result;
    if (!m_server->Query(query, result) || result.GetRowCount() == 0 || result.GetColumnCount() == 0) return 0;
    return result.GetInt64At(0, 0);
}

// Returns -1 without a server; otherwise the result serves as the row id by which Poll finds the
// answer to a permission request.
int64_t CVNCWindow::Queue(const std::string& function, const std::string& parameter, bool wait)
{
    return m_server ? m_server->InsertTerminalCommand(m_terminalId, "", function, parameter, "", wait) : -1;
}

void CVNCWindow::Connect()
{
    if (m_asking) {
        SetMessage("Please Wait. Asking permission to shadow");
        if (CountCommands("AskShadow") == 0)
            m_askCommandId = Queue("AskShadow", "", true);
        else
            m_waitingForOther = true;
        m_permissionRequested = true;
        SetTimer(kPollTimer, 1000);
        return;
    }
    StartViewer();
}

void CVNCWindow::StartViewer()
{
    // A restart while a prompt is open (the viewer's print dialog) would free the viewer under
    // it: the new session starts once the prompt has returned, unless the shadow stopped meanwhile.
    if (m_session && IsPromptOpen()) {
        // One deferred start is enough; further attempts while the prompt is open would queue a
        // second session.
        if (m_startWaiting) return;
        m_startWaiting = true;
        AfterPrompts(*this, [this] {
            // Once more behind whatever else waited on the prompt: the pane may leave a terminal
            // deleted meanwhile, which ends this window before a shadow starts for it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the check, so that StartViewer can defer itself again if
                    // another prompt has opened by now.
                    m_startWaiting = false;
                    if (m_autoRestart && !IsShadowActive()) StartViewer();
                },
                Qt::QueuedConnection);
        });
        return;
    }
    // An address or port from the server that the viewer cannot use starts nothing.
    const auto options = ParseVNCCommandLine(m_commandLine);
    if (!options) {
        SetMessage("Client connection aborted.");
        return;
    }
    // A start command the terminal has not yet taken serves this attempt too, so repeated restarts
    // do not pile up rows.
    if (CountCommands("StartShadow") == 0) Queue("StartShadow", m_mode, false);
    m_session = std::make_unique<VNCSession>(*options, m_title, this, m_target);
    m_session->Start();
}

void CVNCWindow::Poll()
{
    if (!m_permissionRequested) {
        KillTimer(kPollTimer);
        return;
    }
    if (m_waitingForOther) {
        // Another request for this terminal is still pending; asking now would put two questions
        // to the same person.
        if (CountCommands("AskShadow") != 0) return;
        m_waitingForOther = false;
        m_askCommandId = Queue("AskShadow", "", true);
        return;
    }
    CComSqlQuery query;
    query.SetTable(kTerminalCommands, CConstructSql::StatementSelect);
    query.AddWhereInt64("TermId", m_terminalId, "=", "AND");
    query.AddWhereInt64("id", m_askCommandId, "=", "");
    CDataTable rows;
    if (m_server) m_server->Query(query, rows);
    update();
    // The request row has gone without an answer being read, which is taken as a refusal and ends
    // the polling.
    if (rows.GetRowCount() == 0) {
        SetMessage("Permission to shadow has been denied");
        KillTimer(kPollTimer);
        return;
    }
    if (rows.GetInt(0, "Answered") == 0) return;
    if (rows.GetString(0, "Answer") == "YES") {
        // Must come before Connect, which would otherwise queue a new request instead of starting
        // the viewer.
        m_asking = false;
        Connect();
    } else {
        SetMessage("User has denied permission to shadow");
    }
    KillTimer(kPollTimer);
    query.Reset();
    // The answered row is removed because consoles waiting their turn poll until no AskShadow row
    // is left for this terminal.
    query.SetTable(kTerminalCommands, CConstructSql::StatementDelete);
    query.AddWhereInt64("TermId", m_terminalId, "=", "AND");
    query.AddWhereInt64("id", m_askCommandId, "=", "");
    m_server->ExecuteQuery(query);
}

void CVNCWindow::Disconnect()
{
    if (!m_session) return;
    if (m_session->IsRunning()) Queue("EndShadow", "", false);
    // Noted before the session is stopped, so that the end notice this causes is recognised in
    // OnSessionEnded and neither replaces the message nor arms a restart.
    m_stoppedSerial = m_session->GetSerial();
    m_session->Stop();
    m_session->CloseViewer();
    SetMessage("Connection Terminated");
}

void CVNCWindow::OnTerminalState(int state)
{
    // The session has already ended by itself, so it is just wound up, whatever the terminal's
    // state.
    if (m_session && !m_session->IsRunning()) {
        m_session->Stop();
        update();
        return;
    }
    if (state == 3) return;
    // The terminal went away: no "EndShadow" for it.
    if (m_session) m_session->Stop();
}

void CVNCWindow::SetMessage(const std::string& text)
{
    m_message = text;
    repaint();
}

void CVNCWindow::OnSessionEnded(bool hadWindow, int serial, const std::string& text)
{
    if (serial == m_stoppedSerial) return;
    // The viewer's print dialog may be open: the viewer closes once it has returned.
    if (IsPromptOpen()) {
        AfterPrompts(*this, [this, hadWindow, serial, text] { OnSessionEnded(hadWindow, serial, text); });
        return;
    }
    // A late notice from an earlier session must not close the viewer of the one that replaced it.
    if (m_session && m_session->GetSerial() == serial) m_session->CloseViewer();
    if (!text.empty())
        SetMessage(OneLine(text));
    else
        SetMessage(hadWindow ? "Client connection terminated" : "Client connection aborted.");
    SetTimer(kMessageTimer, 1000);
    // Fires every 2 seconds until OnTimer finds the shadow active, so a failed attempt is followed
    // by another.
    if (m_autoRestart) SetTimer(kRestartTimer, 2000);
}

void CVNCWindow::OnTimer(int id)
{
    switch (id) {
    case kMessageTimer:
        if (IsShadowActive())
            KillTimer(kMessageTimer);
        else
            repaint();
        break;
    case kPollTimer: Poll(); break;
    case kRestartTimer:
        if (IsShadowActive()) {
            KillTimer(kMessageTimer);
            KillTimer(kRestartTimer);
        } else {
            Connect();
        }
        break;
    default: break;
    }
    WrapNonMFCWindow::OnTimer(id);
}

bool CVNCWindow::event(QEvent* event)
{
    CPostedMessage* message = AsPostedMessage(event);
    if (message && message->Number() == MSG_VNC_UPDATE) {
        // An update from a replaced session is dropped, yet still counts as handled.
        if (m_session && m_session->GetSerial() == int(message->lParam)) m_session->OnUpdate();
        return true;
    }
    if (message && message->Number() == MSG_VNC_ENDED) {
        OnSessionEnded(message->wParam != 0, int(message->lParam), message->data);
        return true;
    }
    return WrapNonMFCWindow::event(event);
}

void CVNCWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStatusText(painter, rect(), m_message);
}
