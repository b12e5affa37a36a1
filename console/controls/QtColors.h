#pragma once
// Colours (COLORREF 0x00BBGGRR) as Qt's, the system colours by their Windows index, and fonts
// sized in tenths of a point.
#include "QtText.h"

#include <QColor>
#include <QFont>

#include <string>

inline QColor ToQColor(COLORREF color) { return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF)); }

// GetSysColor indexes the console uses.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
// The colour of the application's palette in the role of that index; black for an index not listed.
QColor GetSysColor(int index);

// A point font given in tenths of a point, as the console's font descriptions are.
QFont PointFont(const std::string& face, int tenths);
