/*
 * Puts a widget on the display, takes its picture, checks it and writes it as a PNG. A widget that
 * is not exposed or a wrong size ends the function before saving, while a picture of one colour
 * fails the test but is still saved.
 */
#include "Screenshot.h"
#include "testing/BuildPath.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

void SaveScreenshot(QWidget& widget, const QString& name, bool fromScreen)
{
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
    const QImage picture = fromScreen && widget.screen() ? widget.screen()->grabWindow(widget.winId()).toImage()
                                                         : widget.grab().toImage();
    // The picture counts device pixels: a widget of 400 by 300 at ratio 2 must give 800 by 600.
    ASSERT_EQ(picture.size(), widget.size() * widget.devicePixelRatio());
    bool coloured = false;
    for (int y = 0; y < picture.height() && !coloured; ++y)
        for (int x = 0; x < picture.width() && !coloured; ++x) coloured = picture.pixel(x, y) != picture.pixel(0, 0);
    EXPECT_TRUE(coloured) << name.toStdString() << " is one colour";
    QDir().mkpath(QString::fromStdString(CONSOLE_SCREENSHOT_DIR));
    EXPECT_TRUE(picture.save(QString::fromStdString(CONSOLE_SCREENSHOT_DIR) + "/" + name + ".png"));
}
