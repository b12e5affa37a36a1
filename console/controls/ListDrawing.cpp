/*
 * Supplies the colour sets, selection colours, alignment flags and the image and text painting
 * that the list's cells share. A colour set is an array in which entry i belongs to bit 1 << i, so
 * one mask can set several colours. ChooseColors answers with such bits, not colours, and each
 * cell resolves them in its own set.
 */
#include "ListDrawing.h"

#include "ListCtrl.h"
#include "QtColors.h"

#include <QPainter>

#include <bit>

CColorSet SystemColorSet()
{
    // The order is fixed by the colour bits: entry i is the default for bit 1 << i.
    static constexpr int kSystem[11] = {COLOR_BTNFACE,   COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,     COLOR_BTNFACE,
                                        COLOR_BTNSHADOW, COLOR_BTNTEXT,      COLOR_GRAYTEXT,      COLOR_HIGHLIGHT,
                                        COLOR_HIGHLIGHTTEXT, COLOR_WINDOW,   COLOR_WINDOWTEXT};
    CColorSet colors{};
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = ToColorRef(GetSysColor(kSystem[i]));
    return colors;
}

COLORREF ToColorRef(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

COLORREF GetSetColor(const CColorSet& colors, unsigned bit)
{
    // The lowest bit set gives the index, so bit 3 reads entry 3. With no bit left the count is
    // 32, past the end, and the result is 0.
    const int index = std::countr_zero(bit & kColorBits);
    return index < int(colors.size()) ? colors[size_t(index)] : 0;
}

void SetSetColors(CColorSet& colors, unsigned mask, COLORREF color)
{
    for (size_t i = 0; i < colors.size(); ++i)
        if (mask & (1u << i)) colors[i] = color;
}

// Without full-row selection only column 0 shows it, and only behind its text, as the fill stays
// the window colour. Without focus a selection shows only if showAlways is set.
CColorChoice ChooseColors(const CSelectionLook& look)
{
    if (!look.selected) return {CLR_WINDOWTEXT, CLR_WINDOW, CLR_WINDOW};
    if (!look.fullRow && look.column != 0) return {CLR_WINDOWTEXT, CLR_WINDOW, CLR_WINDOW};
    const unsigned fill = look.fullRow ? CLR_HIGHLIGHT : CLR_WINDOW;
    if (look.focused) return {CLR_HIGHLIGHTTEXT, CLR_HIGHLIGHT, fill};
    if (look.showAlways) return {CLR_WINDOWTEXT, CLR_SELECTED_UNFOCUSED_BK, fill};
    return {CLR_WINDOWTEXT, CLR_WINDOW, CLR_WINDOW};
}

// The cell's own centre or right wins; otherwise the header's alignment applies. Bottom and middle
// count only for single-line text.
int QtTextFlags(unsigned format, int headerFormat)
{
    int flags = 0;
    if (format & DT_CENTER) flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT) flags |= Qt::AlignRight;
    else if (headerFormat & LVCFMT_CENTER) flags |= Qt::AlignHCenter;
    else if (headerFormat & LVCFMT_RIGHT) flags |= Qt::AlignRight;
    else flags |= Qt::AlignLeft;
    const bool single = format & DT_SINGLELINE;
    if (single && (format & DT_BOTTOM)) flags |= Qt::AlignBottom;
    else if (single && (format & DT_VCENTER)) flags |= Qt::AlignVCenter;
    else flags |= Qt::AlignTop;
    flags |= single ? Qt::TextSingleLine : Qt::TextWordWrap;
    return flags;
}

int DrawCellImage(QPainter& painter, const CImageList* images, int image, const QRect& imageRect, int margin)
{
    // No image takes no room: left 10 and margin 2 start the text at 12. Any other index keeps the
    // place even if nothing can be drawn, so with a width of 16 the text starts at 28.
    if (image == -1) return imageRect.left() + margin;
    const int after = imageRect.left() + imageRect.width() + margin;
    if (!images || image < 0 || imageRect.width() <= 0) return after;
    const QPixmap picture = images->Get(image);
    if (picture.isNull()) return after;
    const int y = imageRect.top() + imageRect.height() / 2 - picture.height() / 2;
    // A picture larger than its place is cropped, not scaled.
    const QRect source(0, 0, std::min(picture.width(), imageRect.width()), std::min(picture.height(), imageRect.height()));
    painter.drawPixmap(QPoint(imageRect.left(), y), picture, source);
    return after;
}

void DrawCellText(QPainter& painter, const QRect& rect, const std::string& text, unsigned format, int headerFormat,
                  bool bold, COLORREF textColor, COLORREF background)
{
    if (text.empty() || rect.width() <= 0) return;
    painter.save();
    if (bold) {
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
    }
    const int flags = QtTextFlags(format, headerFormat);
    QString shown = ToQ(text);
    if (format & DT_SINGLELINE) shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Measured after the bold font is set, so the cut fits the wider letters.
    if (format & DT_END_ELLIPSIS) shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, rect.width());
    // A single line at the top of a row taller than it sits in the row's middle, beside the
    // row's image, instead of against the row above (or the column header).
    QRect box = rect;
    const int line = painter.fontMetrics().height();
    // A row 30 high with a line of 14 moves the top down by 8.
    if ((flags & Qt::TextSingleLine) && (flags & Qt::AlignTop) && box.height() > line)
        box.setTop(box.top() + (box.height() - line) / 2);
    // The background covers only the area the text takes, so the cell's fill stays visible around
    // it.
    const QRect used = painter.boundingRect(box, flags, shown).intersected(box);
    painter.fillRect(used, ToQColor(background));
    painter.setPen(ToQColor(textColor));
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawText(box, flags, shown);
    painter.restore();
}
