/*
 * Writes the state of a list control as indented text: a line for the list, one for each column,
 * then one for each item with its cells below it. Cells of an extended list show their own format
 * and colours, while other cells show just the text and image the list reports.
 */
#include "ListDump.h"

#include "ListCtrlEx.h"

#include <cstdio>
#include <sstream>

namespace {

// Pads with zeros to at least six digits, so 255 gives 0000FF; a 32-bit value above FFFFFF gives
// up to eight, which still fit the buffer.
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

}  // namespace

std::string DumpList(const CListCtrl& list)
{
    std::ostringstream text;
    text << "list " << (list.IsReportView() ? "report" : "list") << " items=" << list.GetItemCount() << "\n";
    for (int column = 0; column < list.GetColumnCount(); ++column)
        text << "  column " << column << " \"" << list.GetColumnHeading(column) << "\" format=" << list.GetColumnFormat(column)
             << " width=" << list.GetColumnWidth(column) << "\n";
    const auto* extended = dynamic_cast<const CListCtrlEx*>(&list);
    for (int item = 0; item < list.GetItemCount(); ++item) {
        text << "  item " << item << (list.IsItemSelected(item) ? " selected" : "") << "\n";
        // A list without columns still has its column 0 dumped for each item.
        for (int column = 0; column < std::max(1, list.GetColumnCount()); ++column) {
            text << "    \"" << list.GetItemText(item, column) << "\"";
            if (const CListCtrlExCell* cell = extended ? extended->GetCell(item, column) : nullptr) {
                text << " image=" << cell->image << " bold=" << cell->bold << " format=" << Hex(cell->GetFormat())
                     << " text=" << Hex(GetSetColor(cell->colors, CLR_WINDOWTEXT))
                     << " background=" << Hex(GetSetColor(cell->colors, CLR_WINDOW));
            } else {
                text << " image=" << list.GetItemImage(item, column);
            }
            text << "\n";
        }
    }
    return text.str();
}
