// The shadow window against a real VNC server: x11vnc on a private Xvfb display whose root
// window xsetroot painted in one colour.
#include "RemoteServers.h"
#include "ScriptedServer.h"
#include "TransportCall.h"
#include "VNCWindow.h"

#include <QTest>

namespace {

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
    ASSERT_NE(WaitForPicture(window, qRgb(0x33, 0x66, 0x99)), nullptr);
    transport->Answer("execute", "0");
    window.Stop();
    EXPECT_EQ(window.GetMessage(), "Connection Terminated");
}

}  // namespace
