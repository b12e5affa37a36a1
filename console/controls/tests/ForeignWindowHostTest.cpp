// The foreign-window host: a burst of size changes reaches the hosted child once after the delay,
// the focus and window-menu commands go on to it, and a host without a child takes them alone.
#include "ManualClock.h"
#include "WrapNonMFCWindow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A hosted window that notes the commands it gets.
class CommandChild : public QWidget, public ISysCommandTarget
{
public:
    using QWidget::QWidget;
    void SysCommand(int id, intptr_t param) override { commands.emplace_back(id, param); }
    std::vector<std::pair<int, intptr_t>> commands;
};

class Host : public WrapNonMFCWindow
{
public:
    using WrapNonMFCWindow::WrapNonMFCWindow;
    using WrapNonMFCWindow::SetResizeDelay;
};

TEST(ForeignWindowHostTest, SizeChangesReachTheChildOnceTheyStopForTheDelay)
{
    CManualClock clock;
    QWidget pane;
    pane.show();
    Host host(QRect(0, 0, 200, 100), &pane, 111);
    EXPECT_EQ(host.objectName(), "111");
    EXPECT_EQ(host.GetResizeDelay(), 500);
    CommandChild child(&host);
    child.show();
    host.ResizeChild();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 200, 100));
    host.resize(300, 150);
    clock.Advance(400);
    host.resize(320, 160);
    clock.Advance(400);
    // Frozen while the sizes keep changing.
    EXPECT_EQ(child.geometry(), QRect(0, 0, 200, 100));
    EXPECT_FALSE(child.updatesEnabled());
    EXPECT_FALSE(host.updatesEnabled());
    clock.Advance(100);
    EXPECT_EQ(child.geometry(), QRect(0, 0, 320, 160));
    EXPECT_TRUE(child.updatesEnabled());
    EXPECT_TRUE(host.updatesEnabled());
    // Without a delay the child follows at once.
    host.SetResizeDelay(0);
    host.resize(100, 80);
    EXPECT_EQ(child.geometry(), QRect(0, 0, 100, 80));
}

TEST(ForeignWindowHostTest, FocusAndWindowCommandsGoToTheChild)
{
    QWidget pane;
    pane.show();
    Host bare(QRect(0, 0, 50, 50), &pane, 116);
    bare.SysCommand(121, -1);
    bare.resize(60, 60);
    Host host(QRect(0, 0, 200, 100), &pane, 116);
    CommandChild child(&host);
    child.show();
    child.setFocusPolicy(Qt::StrongFocus);
    host.SysCommand(115, 3);
    host.SysCommand(121, -1);
    EXPECT_EQ(child.commands, (std::vector<std::pair<int, intptr_t>>{{115, 3}, {121, -1}}));
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(&host, &focus);
    EXPECT_EQ(pane.focusWidget(), &child);
}

}  // namespace
