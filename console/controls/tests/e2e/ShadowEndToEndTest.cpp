// The shadow window against a real VNC server: x11vnc on a private Xvfb display whose root
// window xsetroot painted in one colour.
#include "ScriptedServer.h"
#include "TestVncServer.h"
#include "TransportCall.h"
#include "VNCWindow.h"

#include <QProcess>
#include <QTest>

namespace {

// A private X display painted in one colour, served by x11vnc on 127.0.0.1.
class CPaintedDisplay
{
public:
    explicit CPaintedDisplay(const char* colour)
    {
        // Without -noreset the server paints its root anew once xsetroot, its only client, leaves.
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset"});
        if (!QTest::qWaitFor([&] { return m_xvfb.canReadLine(); }, 20000)) return;
        const QString display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();
        QProcess paint;
        paint.start("xsetroot", {"-display", display, "-solid", colour});
        if (!paint.waitForFinished(10000) || paint.exitCode() != 0) return;
        m_port = CTestVncServer::FreePort();
        m_vnc.setStandardOutputFile(QProcess::nullDevice());
        m_vnc.setStandardErrorFile(QProcess::nullDevice());
        m_vnc.start("x11vnc", {"-display", display, "-rfbport", QString::number(m_port), "-localhost", "-nopw",
                               "-forever", "-shared", "-noxdamage"});
        const bool listening = QTest::qWaitFor([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return connected;
        }, 20000);
        if (!listening) m_port = 0;
    }
    ~CPaintedDisplay()
    {
        for (QProcess* process : {&m_vnc, &m_xvfb}) {
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
    }
    // 0 when the display or its server did not come up.
    int Port() const { return m_port; }

private:
    QProcess m_xvfb;
    QProcess m_vnc;
    int m_port = 0;
};

class ShadowEndToEndTest : public ScriptedServerTest
{
};

TEST_F(ShadowEndToEndTest, ThePictureOfX11vncIsTheRootWindowsColour)
{
    CPaintedDisplay display("#336699");
    ASSERT_NE(display.Port(), 0);
    QWidget pane;
    pane.resize(400, 300);
    pane.show();
    CVNCWindow window(QRect(0, 0, 400, 300), &pane, 111);
    window.SetTerminalId(12);
    window.SetServer(&server);
    window.SetCommandLine("-viewonly -normalcursor 127.0.0.1:" + std::to_string(display.Port()));
    transport->Answer("SqlQuery", "0 retcode=0 results=" + [] {
        CDataTable count;
        count.AddColumn("count()", 3);
        count.AddRows(1);
        count.SetInt64At(0, 0, 1);
        return QuotedTable(count);
    }());
    window.Start();
    CVNCViewer* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        viewer = window.GetSession() ? window.GetSession()->GetViewer() : nullptr;
        return viewer && viewer->isVisible() && viewer->grab().toImage().pixel(100, 100) == qRgb(0x33, 0x66, 0x99);
    }, 30000));
    transport->Answer("execute", "0");
    window.Stop();
    EXPECT_EQ(window.GetMessage(), "Connection Terminated");
}

}  // namespace
