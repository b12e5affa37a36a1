#pragma once
// What the terminal-server graph and the display-client rank graph share: their colours, the
// stored history as points and the chart's place below the page's list.
#include "QtText.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDataTable;
class CHistogramCtrl;
class QPainter;
class QRect;

// The text shown in a list's "Line Color" cell, drawn in the line's colour.
inline constexpr const char* kLineColourSample = "___________";
inline constexpr COLORREF kGraphTextColour = RGB(21, 255, 21);
inline constexpr COLORREF kGraphGridColour = RGB(0, 150, 0);

// A stored time stamp: the bits of a date as days since 1899-12-30.
double OleTime(int64_t bits);
// History rows (rowid, Value, TimeStamp), newest first, as points oldest first; value maps a
// stored value to the plotted one or refuses it. Only finite points are kept.
std::vector<QPointF> HistoryPoints(const CDataTable& rows, const std::function<bool(double, double&)>& value = {});
// Axes, labels and ticks in the graph colours.
void ColourGraphAxes(CHistogramCtrl& graph);
// The graph stays where it is and reaches the list's right edge and, unless that leaves it under
// 200 pixels high, its bottom; the value scale from 0 to extent is fitted to the height left.
void FitGraphToList(CHistogramCtrl& graph, const QRect& list, double extent);
// The graph drawn onto a printer's page under its print title; the screen keeps its own title.
void PrintGraph(CHistogramCtrl& graph, QPainter& painter, const std::string& title);
