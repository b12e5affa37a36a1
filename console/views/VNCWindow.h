#pragma once
// The live screen of one terminal in the right pane (child 111). It has the server prepare the
// terminal through `TerminalCommands` rows ("AskShadow", "StartShadow", "EndShadow"), in mode
// "ASK" first waits for the person at the terminal to agree, runs a viewer session and shows a
// status line whenever no picture covers it; a lost shadow is tried again every 2 seconds.
#include "ServerRef.h"
#include "VNCSession.h"
#include "WrapNonMFCWindow.h"

#include <cstdint>
#include <memory>
#include <string>

class CServer;

class CVNCWindow : public WrapNonMFCWindow
{
public:
    CVNCWindow();
    CVNCWindow(const QRect& rect, QWidget* parent, int id);
    ~CVNCWindow() override;

    void SetTerminalId(int64_t id) { m_terminalId = id; }
    void SetServer(CServer* server) { m_server = server; }
    void SetCommandLine(std::string line) { m_commandLine = std::move(line); }
    void SetAskFirst(bool ask) { m_askFirst = ask; }
    void SetMode(std::string mode) { m_mode = std::move(mode); }
    void SetTitle(std::string title) { m_title = std::move(title); }
    const std::string& GetCommandLine() const { return m_commandLine; }
    bool GetAskFirst() const { return m_askFirst; }
    const std::string& GetMode() const { return m_mode; }

    void Start();
    void Stop();
    void Connect();
    void Disconnect();
    bool IsShadowActive() const;
    // The terminal's connection state (3: connected).
    void OnTerminalState(int state);
    // Stores the text and repaints at once.
    void SetMessage(const std::string& text);
    const std::string& GetMessage() const { return m_message; }
    // The owner's own refusals, shown on its next repaint.
    void AssignMessage(std::string text) { m_message = std::move(text); }
    VNCSession* GetSession() const { return m_session.get(); }

protected:
    void OnTimer(int id) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kMessageTimer = 1;
    static constexpr int kPollTimer = 2;
    static constexpr int kRestartTimer = 3;

    // The rows of `TerminalCommands` for this terminal and the function; 0 when the query fails.
    int64_t CountCommands(const std::string& function);
    int64_t Queue(const std::string& function, const std::string& parameter, bool wait);
    void StartViewer();
    void Poll();
    void OnSessionEnded(bool hadWindow, int serial, const std::string& text);

    std::shared_ptr<CPostTarget> m_target = std::make_shared<CPostTarget>();
    std::unique_ptr<VNCSession> m_session;
    int64_t m_terminalId = 0;
    CServerRef m_server;
    std::string m_commandLine;
    bool m_askFirst = false;
    std::string m_mode = "SILENT";
    std::string m_title;
    std::string m_message;
    bool m_permissionRequested = false;
    bool m_asking = false;
    // Another console's request was pending: poll until it is gone, then ask.
    bool m_waitingForOther = false;
    bool m_autoRestart = true;
    int64_t m_askCommandId = -1;
    // The session this window stopped itself; its end notice changes nothing.
    int m_stoppedSerial = 0;
    // A new session waits for the open prompts to return.
    bool m_startWaiting = false;
};
