#pragma once
// What the owner-drawn lists share: the 11-colour set, the colour choice by selection and focus,
// DrawText formats in Qt's terms, and the drawing of a cell's image and text.
#include "QtColors.h"

#include <QRect>

#include <array>
#include <string>

class QPainter;
struct CImageList;

// DrawText flags the lists use.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
constexpr unsigned kCellFormat = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

// The set addressed by mask bits 0x001 (index 0) to 0x400 (index 10).
using CColorSet = std::array<COLORREF, 11>;
constexpr unsigned kColorBits = 0x7FF;
constexpr unsigned CLR_SELECTED_UNFOCUSED_BK = 0x008;
constexpr unsigned CLR_HIGHLIGHT = 0x080;
constexpr unsigned CLR_HIGHLIGHTTEXT = 0x100;
constexpr unsigned CLR_WINDOW = 0x200;
constexpr unsigned CLR_WINDOWTEXT = 0x400;

// The defaults, from the system colours.
CColorSet SystemColorSet();
COLORREF ToColorRef(const QColor& color);
// The colour of one mask bit.
COLORREF GetSetColor(const CColorSet& colors, unsigned bit);
// Every colour the mask names becomes the colour.
void SetSetColors(CColorSet& colors, unsigned mask, COLORREF color);

struct CSelectionLook
{
    bool selected = false;
    bool fullRow = false;
    bool focused = false;
    bool showAlways = false;
    int column = 0;
};
// The mask bits of the text, text background and fill colours.
struct CColorChoice
{
    unsigned text;
    unsigned textBackground;
    unsigned fill;
};
CColorChoice ChooseColors(const CSelectionLook& look);

// Qt's alignment and text flags of a DrawText format; the header's alignment applies when the
// format names neither centre nor right.
int QtTextFlags(unsigned format, int headerFormat);

// Draws the image of the list's small image list into the rectangle; the x where the text begins.
int DrawCellImage(QPainter& painter, const CImageList* images, int image, const QRect& imageRect, int margin);
// Plain text, cut with an ellipsis when the format says so, drawn opaque on the background.
void DrawCellText(QPainter& painter, const QRect& rect, const std::string& text, unsigned format, int headerFormat,
                  bool bold, COLORREF textColor, COLORREF background);
