// A right click on every chart of the right pane, as the X server delivers it to the console with
// Qt's own menus and dialogs: it opens "Graph Controls", and no menu of the page below takes it.
#include "TerminalServerFixture.h"

#include "TerminalServerGroupView.h"
#include "testing/TestTime.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace {

struct CloseConnection
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The pointer's events at the widget's point, sent to its window through the display as a user's
// hand makes them: a move there, or a press and a release of the right button (Qt turns the
// press into the context menu's event).
class CDisplayPointer
{
public:
    CDisplayPointer() : m_connection(xcb_connect(nullptr, nullptr)) {}
    bool IsOpen() const { return xcb_connection_has_error(m_connection.get()) == 0; }
    void MoveTo(QWidget& widget, const QPoint& at)
    {
        xcb_motion_notify_event_t motion{};
        motion.response_type = XCB_MOTION_NOTIFY;
        Place(motion, widget, at);
        Send(motion);
    }
    void RightClick(QWidget& widget, const QPoint& at)
    {
        for (const bool press : {true, false}) {
            xcb_button_press_event_t event{};
            event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
            event.detail = 3;
            event.state = press ? 0 : XCB_BUTTON_MASK_3;
            Place(event, widget, at);
            Send(event);
        }
    }

private:
    template <typename Event> void Place(Event& event, QWidget& widget, const QPoint& at) const
    {
        QWidget& top = *widget.window();
        const QPoint local = widget.mapTo(&top, at);
        const QPoint global = widget.mapToGlobal(at);
        event.time = XCB_CURRENT_TIME;
        event.root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
        event.event = xcb_window_t(top.winId());
        event.root_x = int16_t(global.x());
        event.root_y = int16_t(global.y());
        event.event_x = int16_t(local.x());
        event.event_y = int16_t(local.y());
        event.same_screen = 1;
    }
    template <typename Event> void Send(const Event& event)
    {
        // No mask: the event goes to the client that made the window, the console.
        xcb_send_event(m_connection.get(), 0, event.event, 0, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection.get());
    }

    std::unique_ptr<xcb_connection_t, CloseConnection> m_connection;
};

// Counts the mouse moves the widget receives.
class CMoveCount : public QObject
{
public:
    explicit CMoveCount(QWidget& widget) { widget.installEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) ++moves;
        return false;
    }
};

// What the click opened: menus are closed and counted, "Graph Controls" is closed once seen.
struct Opened
{
    int menus = 0;
    bool graphControls = false;
};

class ChartRightClickTest : public TerminalServerPageTest
{
protected:
    void SetUp() override
    {
        TerminalServerPageTest::SetUp();
        // Qt's own prompts: a real menu grabs the pointer and takes the release.
        SetUserPrompts(nullptr);
        view.SetPageFor(KIND_TERMINAL_SERVER, -1, &page);
        view.SetPageFor(KIND_DISPLAY_CLIENT, -1, &client);
        transport->AnswerContaining("SqlQuery", "SELECT LoadBalanced", Rows({{{"LoadBalanced", "1"}}}, {{"LoadBalanced", 3}}), -1);
        transport->AnswerContaining("SqlQuery", "SELECT CPUWeight",
                                    Rows({{{"CPUWeight", "1"}, {"MemoryWeight", "1"}, {"SessionWeight", "1"}}},
                                         {{"CPUWeight", 6}, {"MemoryWeight", 6}, {"SessionWeight", 6}}),
                                    -1);
        transport->AnswerContaining("SqlQuery", "FROM EvenloadLoad",
                                    Rows({{{"ServerId", "5"}, {"Load", "20"}, {"Server", "ts1"}, {"TimeStamp", Bits(46000.5)}}},
                                         {{"ServerId", 3}, {"Load", 1}, {"Server", 1}, {"TimeStamp", 3}}),
                                    -1);
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
        transport->Answer("execute", "0", -1);
        document.SetServer(&server);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override
    {
        // The pane leaves the pages before they go.
        document.SetServer(nullptr);
        view.OnUpdate();
        TerminalServerPageTest::TearDown();
    }
    // The node's page on the tab, as a click in the tree and on the tab bar shows it.
    void Show(const TREEITEMDATA& node, int tab)
    {
        document.SetSelection(node, nullptr);
        view.OnUpdate();
        view.GetTabs().setCurrentIndex(tab);
    }
    Opened RightClick(QWidget& chart)
    {
        Opened opened;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&opened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++opened.menus;
                popup->close();
            }
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                dialog && dialog->objectName() == "GraphControls") {
                opened.graphControls = true;
                dialog->reject();
            }
        });
        watch.start(10);
        CDisplayPointer pointer;
        EXPECT_TRUE(pointer.IsOpen());
        const QPoint middle(chart.width() / 2, chart.height() / 2);
        // The click comes once the chart has the pointer, as it does under a hand.
        CMoveCount moved(chart);
        pointer.MoveTo(chart, middle);
        EXPECT_TRUE(QTest::qWaitFor([&moved] { return moved.moves > 0; }, WaitBoundMs(10000))) << "the pointer never came";
        pointer.RightClick(chart, middle);
        EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened.graphControls || opened.menus > 0; }, WaitBoundMs(10000)))
            << "the click opened nothing";
        // A menu closed by the watch may yet be followed by the dialog: neither may come late.
        QTest::qWait(200);
        return opened;
    }

    TerminalServerGroupView client{&view};
};

TEST_F(ChartRightClickTest, EveryChartOpensGraphControlsOnARightClick)
{
    TREEITEMDATA displayClient;
    displayClient.Id = 9;
    displayClient.Kind = KIND_DISPLAY_CLIENT;
    displayClient.SubKind = 1;
    const struct
    {
        const char* what;
        const TREEITEMDATA& node;
        int tab;
        std::function<QWidget*()> chart;
    } charts[] = {
        {"a terminal server's Graph tab", plain, TerminalServerViewPage::kGraph, [this] { return page.GetGraph(); }},
        {"a display client's Server Rank tab", displayClient, 1, [this] { return client.GetRankGraph(); }},
    };
    for (const auto& c : charts) {
        SCOPED_TRACE(c.what);
        Show(c.node, c.tab);
        QWidget* chart = c.chart();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(chart->isVisible());
        const Opened opened = RightClick(*chart);
        EXPECT_TRUE(opened.graphControls);
        EXPECT_EQ(opened.menus, 0) << "a menu took the click";
    }
}

}  // namespace
