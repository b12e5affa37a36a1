#pragma once
// Remote servers for the viewers' tests: a private X display painted in one colour and served by
// x11vnc, and the RDP shadow server of the current display.
#include "TestVncServer.h"
#include "VNCWindow.h"
#include "testing/TestTime.h"

#include <QProcess>
#include <QTest>

// True once something accepts connections on the port of 127.0.0.1 (a bounded poll).
inline bool WaitForListener(int port)
{
    return QTest::qWaitFor([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }, WaitBoundMs(20000));
}

// Ends a helper process, politely first.
inline void EndProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(WaitBoundMs(5000))) process.kill();
    process.waitForFinished(WaitBoundMs(5000));
}

// A private X display painted in one colour, served by x11vnc on 127.0.0.1.
class CPaintedDisplay
{
public:
    explicit CPaintedDisplay(const char* colour)
    {
        // Without -noreset the server paints its root anew once xsetroot, its only client, leaves.
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset"});
        if (!QTest::qWaitFor([&] { return m_xvfb.canReadLine(); }, WaitBoundMs(20000))) return;
        const QString display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();
        QProcess paint;
        paint.start("xsetroot", {"-display", display, "-solid", colour});
        if (!paint.waitForFinished(WaitBoundMs(10000)) || paint.exitCode() != 0) return;
        m_port = CTestVncServer::FreePort();
        m_vnc.setStandardOutputFile(QProcess::nullDevice());
        m_vnc.setStandardErrorFile(QProcess::nullDevice());
        m_vnc.start("x11vnc", {"-display", display, "-rfbport", QString::number(m_port), "-localhost", "-nopw",
                               "-forever", "-shared", "-noxdamage"});
        if (!WaitForListener(m_port)) m_port = 0;
    }
    ~CPaintedDisplay()
    {
        EndProcess(m_vnc);
        EndProcess(m_xvfb);
    }
    // 0 when the display or its server did not come up.
    int Port() const { return m_port; }

private:
    QProcess m_xvfb;
    QProcess m_vnc;
    int m_port = 0;
};

// freerdp-shadow-cli of the current display on 127.0.0.1, without authentication.
class CRdpShadowServer
{
public:
    CRdpShadowServer() : m_port(CTestVncServer::FreePort())
    {
        m_shadow.setStandardOutputFile(QProcess::nullDevice());
        m_shadow.setStandardErrorFile(QProcess::nullDevice());
        m_shadow.start("freerdp-shadow-cli", {QString("/port:%1").arg(m_port), "/bind-address:127.0.0.1", "-auth"});
        if (!m_shadow.waitForStarted(WaitBoundMs(5000)) || !WaitForListener(m_port)) m_port = 0;
    }
    ~CRdpShadowServer() { EndProcess(m_shadow); }
    // 0 when it did not come up.
    int Port() const { return m_port; }

private:
    QProcess m_shadow;
    int m_port;
};

// The viewer of the shadow window once it shows the colour at (100, 100); null when it never does.
inline CVNCViewer* WaitForPicture(CVNCWindow& window, QRgb colour)
{
    CVNCViewer* viewer = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        viewer = window.GetSession() ? window.GetSession()->GetViewer() : nullptr;
        return viewer && viewer->isVisible() && viewer->grab().toImage().pixel(100, 100) == colour;
    }, WaitBoundMs(30000));
    return shown ? viewer : nullptr;
}
