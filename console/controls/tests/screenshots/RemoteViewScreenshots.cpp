// Pictures of the remote views for visual review: the shadow window while it connects and
// showing x11vnc's picture, and the remote-desktop host with freerdp-shadow-cli inside.
#include "RdpWindow.h"
#include "RemoteServers.h"
#include "Screenshot.h"
#include "ScriptedServer.h"
#include "TransportCall.h"
#include "VNCWindow.h"
#include "testing/TestTime.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class RemoteViewScreenshots : public ScriptedServerTest
{
protected:
    RemoteViewScreenshots() { pane.resize(640, 480); }
    QWidget pane;
};

TEST_F(RemoteViewScreenshots, TheShadowWindowConnectingAndShowingATerminal)
{
    pane.show();
    CVNCWindow asking(QRect(0, 0, 640, 480), &pane, 111);
    asking.SetMessage("Please Wait. Asking permission to shadow");
    SaveScreenshot(asking, "shadow-asking");
    asking.hide();

    CPaintedDisplay display("#336699");
    ASSERT_NE(display.Port(), 0);
    CVNCWindow window(QRect(0, 0, 640, 480), &pane, 111);
    window.SetTerminalId(12);
    window.SetServer(&server);
    window.SetCommandLine("127.0.0.1:" + std::to_string(display.Port()));
    CDataTable count;
    count.AddColumn("count()", 3);
    count.AddRows(1);
    count.SetInt64At(0, 0, 1);
    transport->Answer("SqlQuery", "0 retcode=0 results=" + QuotedTable(count));
    window.Start();
    ASSERT_NE(WaitForPicture(window, qRgb(0x33, 0x66, 0x99)), nullptr);
    // The resize delay runs on the test's clock.
    clock.Advance(500);
    SaveScreenshot(pane, "shadow-x11vnc");
    transport->Answer("execute", "0");
    window.Stop();
}

TEST_F(RemoteViewScreenshots, TheRemoteDesktopHostWithAShadowServerInside)
{
    // The shadow server shows this display: the top-left part holds a desktop of its own, the pane
    // stands beside it.
    QLabel desktop("Terminal server desktop");
    desktop.setAlignment(Qt::AlignCenter);
    desktop.setStyleSheet("background: #336699; color: white; font-size: 28px");
    desktop.setGeometry(0, 0, 640, 480);
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    CRdpShadowServer shadow;
    ASSERT_NE(shadow.Port(), 0);
    pane.move(640, 0);
    pane.show();
    CRdpWindow window;
    ASSERT_TRUE(window.Create(QRect(0, 0, 640, 480), &pane));
    window.SetServer("127.0.0.1:" + std::to_string(shadow.Port()));
    window.SetDesktopSize(640, 480);
    window.SetColorDepth(16);
    window.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsConnected(); }, WaitBoundMs(30000)));
    // The remote picture takes a moment after the window appears.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Near the desktop's colour: the session may send fewer colour bits.
        const QColor shown = pane.screen()->grabWindow(pane.winId()).toImage().pixelColor(10, 10);
        return std::abs(shown.red() - 0x33) < 12 && std::abs(shown.green() - 0x66) < 12 && std::abs(shown.blue() - 0x99) < 12;
    }, WaitBoundMs(20000)));
    SaveScreenshot(pane, "rdp-host", true);
    window.Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.GetControl(); }, WaitBoundMs(10000)));
    SaveScreenshot(pane, "rdp-host-disconnected");
}

}  // namespace
