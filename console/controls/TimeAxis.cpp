/*
 * Converts between OLE dates and calendar fields, and paints the time labels of a plot's axis.
 * Draw takes the visible span from m_origin and the plot's length in pixels, and each step in it
 * goes through FormatLabel to FormatOleDate. GetLabelExtent tells how much room those labels need,
 * so both use the same font settings, formats and flags.
 */
#include "TimeAxis.h"

#include "ConsoleClock.h"
#include "TimeEx.h"
#include "QtColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <ctime>

std::string FormatOleDate(double date, const std::string& format)
{
    SYSTEMTIME time;
    if (!std::isfinite(date) || !OleDateToSystemTime(date, time)) return {};
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so December 2000 is stored as 100 and 11.
    local.tm_year = time.wYear - 1900;
    local.tm_mon = time.wMonth - 1;
    local.tm_mday = time.wDay;
    local.tm_hour = time.wHour;
    local.tm_min = time.wMinute;
    local.tm_sec = time.wSecond;
    local.tm_wday = time.wDayOfWeek;
    local.tm_isdst = -1;
    char text[128];
    // strftime gives 0 when the result does not fit the 128 bytes, so an overlong format yields an
    // empty label.
    const size_t length = std::strftime(text, sizeof text, format.c_str(), &local);
    return std::string(text, length);
}

double OleDateFromTime(std::time_t time)
{
    std::tm local{};
    if (!localtime_r(&time, &local)) return 0;
    SYSTEMTIME fields;
    fields.wYear = uint16_t(local.tm_year + 1900);
    fields.wMonth = uint16_t(local.tm_mon + 1);
    fields.wDay = uint16_t(local.tm_mday);
    fields.wHour = uint16_t(local.tm_hour);
    fields.wMinute = uint16_t(local.tm_min);
    // A leap second, 60, is held at 59.
    fields.wSecond = uint16_t(std::min(local.tm_sec, 59));
    double date = 0;
    return SystemTimeToOleDate(fields, date) ? date : 0;
}

CTimeAxis::CTimeAxis()
{
    m_labelFormat = "%H:%M:%S";
    m_step = 10 / kSecondsPerDay;
    m_minimum = m_origin = OleDateFromTime(ConsoleClock().GetTime());
    m_maximum = m_minimum + 0.004166666666666667;
    m_pixels = 100;
    m_units = 10 / kSecondsPerDay;
}

bool CTimeAxis::SetPixelsPerSecond(double pixels)
{
    if (pixels == m_pixels) return false;
    m_pixels = pixels;
    // The pixel count now spans one second, where the constructor's 100 pixels span ten.
    m_units = 1 / kSecondsPerDay;
    return true;
}

std::string CTimeAxis::FormatLabel(double value) const { return FormatOleDate(value, m_labelFormat); }

int CTimeAxis::GetLabelExtent(QPainter& dc) const
{
    if (!m_visible) return 0;
    const QFontMetrics current(dc.font());
    const int ticks = m_ticks ? m_tickLength : 0;
    if (!m_vertical) return current.height() * (m_showDate ? 2 : 1) + ticks;
    // A fixed moment with two digits in each time field stands for all labels, so the width does
    // not change as the axis scrolls.
    SYSTEMTIME sample;
    sample.wYear = 2000;
    sample.wMonth = 12;
    sample.wDay = 22;
    sample.wHour = 22;
    sample.wMinute = 55;
    sample.wSecond = 55;
    double date = 0;
    SystemTimeToOleDate(sample, date);
    const QFontMetrics label(PointFont(m_fontFace, m_fontSize), dc.device());
    return label.horizontalAdvance(ToQ(FormatLabel(date))) + current.averageCharWidth() + ticks;
}

void CTimeAxis::Draw(QPainter& dc, const QRect& plot) const
{
    if (!m_visible) return;
    dc.save();
    dc.setFont(PointFont(m_fontFace, m_fontSize));
    const double end = m_origin + ToValue(m_vertical ? plot.height() : plot.width());
    ForEachVisibleStep(plot, m_origin, end, [&](double v) {
        DrawTickAndLabel(dc, plot, v, FormatLabel(v), 0);
        if (m_showDate) DrawTickAndLabel(dc, plot, v, FormatOleDate(v, m_dateFormat), m_vertical ? 0.5 : 1.0);
    });
    dc.restore();
}
