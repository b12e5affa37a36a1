// Command 32805: one continuous-synchronisation window held at a time, shown at once.
#include "ContinuousSync.h"
#include "TreeFixture.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(ContinuousSyncCommand, ANewWindowReplacesTheHeldOne)
{
    CTreeFixture fixture{13};
    fixture.Connect();
    fixture.view->OnContinuousSync();
    // A QPointer turns null once its object is destroyed, so it can be asked about the first
    // window after the second command has replaced it.
    QPointer<CContinuousSync> first = dynamic_cast<CContinuousSync*>(fixture.view->ContinuousSync.Get());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->objectName(), "IDD_309");

    fixture.view->OnContinuousSync();
    // Deferred deletions wait for an event loop, and none runs here, so they are carried out by
    // hand. Without this call the first window would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the held window was ended";
    ASSERT_NE(fixture.view->ContinuousSync.Get(), nullptr);
    EXPECT_TRUE(fixture.view->ContinuousSync.Get()->isVisible());

    // Exit from the window itself leaves nothing held.
    auto* second = dynamic_cast<CContinuousSync*>(fixture.view->ContinuousSync.Get());
    ASSERT_NE(second, nullptr);
    second->Exit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fixture.view->ContinuousSync.Get(), nullptr);
}

}  // namespace
