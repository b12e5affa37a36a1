// The tree pane of a console without a saved width follows the tree's names, up to a third of
// the window, until the user drags the splitter.
#include "TreePaneWidth.h"

#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TreePaneWidthTest, GrowsToTheNamesUpToAThirdAndStopsOnceTheUserMovesIt)
{
    QSplitter splitter;
    auto tree = std::make_unique<QTreeWidget>();
    tree->setHeaderHidden(true);
    QTreeWidget& names = *tree;
    splitter.addWidget(tree.release());
    splitter.addWidget(std::make_unique<QWidget>().release());
    splitter.resize(1200, 400);
    splitter.show();
    splitter.setSizes({100, 1100});
    FitTreePaneToContents(splitter, names);

    const auto add = [&](const QString& name) {
        names.addTopLevelItem(std::make_unique<QTreeWidgetItem>(QStringList{name}).release());
        QCoreApplication::processEvents();
        return splitter.sizes()[0];
    };
    const int total = splitter.sizes()[0] + splitter.sizes()[1];
    // A name wider than the pane widens it to show the whole name.
    const int fitted = add("Terminal server of the north building, second floor");
    EXPECT_GT(fitted, 100);
    EXPECT_GE(names.viewport()->width(), static_cast<const QAbstractItemView&>(names).sizeHintForColumn(0));
    // A short name never narrows it.
    EXPECT_EQ(add("T1"), fitted);
    // A very long one stops at a third of the window.
    EXPECT_EQ(add(QString(300, 'W')), total / 3);

    // Once the user drags the splitter, new names leave the width alone.
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(-80, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(-80, 0));
    QCoreApplication::processEvents();
    const int dragged = splitter.sizes()[0];
    ASSERT_LT(dragged, total / 3);
    EXPECT_EQ(add(QString(300, 'M')), dragged);
}

}  // namespace
