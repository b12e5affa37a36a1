#pragma once
// The tree pane's width on a console that has none saved: as wide as the tree's names, up to a
// third of the window, until the user moves the splitter.
class QSplitter;
class QTreeView;

// Widens the splitter's first pane whenever the tree's rows change, never narrowing it.
void FitTreePaneToContents(QSplitter& splitter, QTreeView& tree);
