#pragma once

#include <QString>

class QWidget;

// Shows the widget, waits until the display has it and saves its picture as <name>.png under
// build/console/screenshots/ for visual review; the picture must have the widget's size and more
// than one colour.
// fromScreen takes the picture from the display, with the windows other programs keep inside it.
void SaveScreenshot(QWidget& widget, const QString& name, bool fromScreen = false);
