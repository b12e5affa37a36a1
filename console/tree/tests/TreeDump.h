/*
 * Turns records, trees and menus into plain text, so that a test can compare a whole state as one
 * string. DumpTree follows the control's own walk and appends DumpRecord to each node that has a
 * record, while DumpMenu opens a stream that DumpMenuInto fills recursively. Stored dumps depend
 * on the exact wording, order and spacing, so a change here changes them too.
 */
#pragma once
// Text forms of records, trees and menus for the golden dumps of the tree's tests.
#include "TreeCtrlEx.h"

#include <QMenu>

#include <sstream>
#include <string>

inline std::string DumpRecord(const TREEITEMDATA& d)
{
    std::ostringstream text;
    text << "kind " << d.Kind << " sub " << d.SubKind << " id " << d.Id << " second " << d.SecondId << " state " << d.State
         << " name \"" << d.Name << "\"";
    if (!d.Alias.empty()) text << " alias \"" << d.Alias << "\"";
    if (!d.Key.empty()) text << " key \"" << d.Key << "\"";
    // The twelve flags are printed without separators and can be told apart only by position, from
    // Locked first to FromUser last.
    text << " flags " << d.Locked << d.Disabled << d.CanModify << d.CanRename << d.CanDelete << d.CanLock << d.SortByName
         << d.CanRestart << d.CanCalibrate << d.CanDisable << d.UseServerGroups << d.FromUser << " refs " << d.RefCount;
    return text.str();
}

// Each node on a line, indented by depth: text, image index and resource id, record.
inline std::string DumpTree(const CTreeCtrlEx& tree)
{
    std::ostringstream text;
    for (HTREEITEM node = tree.topLevelItemCount() ? tree.topLevelItem(0) : nullptr; node;
         node = tree.GetNextInWalk(nullptr, node)) {
        int depth = 0;
        for (HTREEITEM up = node->parent(); up; up = up->parent()) ++depth;
        const int image = tree.GetNodeImage(node);
        const auto& images = tree.GetImageList();
        text << std::string(size_t(depth) * 2, ' ') << "\"" << tree.GetNodeText(node).c_str() << "\" image " << image;
        // An index outside the image list is printed alone, without a resource id, so a wrong
        // index shows in the dump instead of reading past the end.
        if (image >= 0 && size_t(image) < images.size()) text << "/" << images[size_t(image)];
        if (const TREEITEMDATA* data = CTreeCtrlEx::GetItemData(node)) text << " | " << DumpRecord(*data);
        text << "\n";
    }
    return text.str();
}

inline void DumpMenuInto(std::ostringstream& text, const QMenu& menu, int depth)
{
    for (const QAction* action : menu.actions()) {
        text << std::string(size_t(depth) * 2, ' ') << "\"" << action->text().toStdString() << "\"";
        // A submenu gets no object name, only its enabled state, and its entries follow two spaces
        // further in.
        if (action->menu()) {
            text << " popup" << (action->menu()->isEnabled() ? "" : " grayed") << "\n";
            DumpMenuInto(text, *action->menu(), depth + 1);
            continue;
        }
        text << " " << action->objectName().toStdString() << (action->isEnabled() ? "" : " grayed") << "\n";
    }
}

inline std::string DumpMenu(const QMenu& menu)
{
    std::ostringstream text;
    DumpMenuInto(text, menu, 0);
    return text.str();
}
