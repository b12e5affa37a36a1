#pragma once
// The status line of the remote views: the area light grey (0xCCCCCC), the text dark blue
// (0x400000) centred on one line. The shadow viewer's first picture uses the same colours.
#include <QRect>

#include <string>

class QPainter;

constexpr unsigned kStatusBackground = 0xCCCCCC;
constexpr unsigned kStatusText = 0x400000;

void PaintStatusText(QPainter& painter, const QRect& area, const std::string& text);
