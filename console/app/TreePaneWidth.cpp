#include "TreePaneWidth.h"

#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

void FitTreePaneToContents(QSplitter& splitter, QTreeView& tree)
{
    // One pass after a burst of inserts; owned by the tree.
    auto* pending = new QTimer(&tree);
    pending->setSingleShot(true);
    const auto fit = [&splitter, &tree] {
        QList<int> sizes = splitter.sizes();
        if (sizes.size() < 2) return;
        const int total = sizes[0] + sizes[1];
        const int frame = splitter.widget(0)->width() - tree.viewport()->width();
        // The names' width is public on the item view only.
        const int names = static_cast<const QAbstractItemView&>(tree).sizeHintForColumn(0);
        const int wanted = std::min(names + frame + tree.verticalScrollBar()->sizeHint().width(), total / 3);
        if (wanted <= sizes[0]) return;
        sizes[1] = total - wanted;
        sizes[0] = wanted;
        splitter.setSizes(sizes);
    };
    QObject::connect(pending, &QTimer::timeout, &tree, fit);
    const auto later = [pending] { pending->start(0); };
    QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, pending, later);
    QObject::connect(&tree, &QTreeView::expanded, pending, later);
    // A width the user set stays: the timer no longer fits the pane.
    QObject::connect(&splitter, &QSplitter::splitterMoved, pending, [pending] {
        pending->stop();
        QObject::disconnect(pending, &QTimer::timeout, nullptr, nullptr);
    });
}
