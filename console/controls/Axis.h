#pragma once
// One axis of a chart: maps values to pixels at a scale (so many pixels per so many units) from
// a scrolled origin, labels itself and describes its scroll range. The chart's Y axis runs
// against the pixel coordinate (direction -1).
#include "ChartTypes.h"
#include "QtText.h"

#include <QRect>

#include <functional>
#include <string>

class QPainter;

class CAxis
{
public:
    CAxis();
    CAxis(bool vertical, double direction);
    virtual ~CAxis() = default;
    CAxis(const CAxis&) = delete;
    CAxis& operator=(const CAxis&) = delete;

    virtual int GetLabelExtent(QPainter& dc) const;
    virtual void Draw(QPainter& dc, const QRect& plot) const;
    // The extent cancels out; the caller checks the pixel with IsDrawablePixel before use.
    virtual double ValueToPixel(double value, int base, int extent) const;
    virtual double ToPixels(double values) const { return values * m_pixels / m_units; }
    virtual double ToValue(double pixels) const { return pixels * m_units / m_pixels; }
    virtual void GetScrollInfo(SCROLLINFO& info, int page) const;

    bool SetRange(double minimum, double maximum);
    double GetRangeExtent() const { return m_maximum - m_minimum; }
    bool SetScale(double pixels, double units);
    void GetScale(double& pixels, double& units) const
    {
        pixels = m_pixels;
        units = m_units;
    }
    bool SetOrigin(double value);
    bool ScrollTo(int position);
    bool SetTickColour(COLORREF colour);
    bool SetLabelColour(COLORREF colour);
    void SetLabelFormat(const std::string& format) { m_labelFormat = format; }
    bool SetStep(double step);
    void SetVisible(bool visible) { m_visible = visible; }
    void ShowTicks(bool ticks) { m_ticks = ticks; }

    bool IsVertical() const { return m_vertical; }
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    double GetOrigin() const { return m_origin; }
    double GetStep() const { return m_step; }
    COLORREF GetTickColour() const { return m_tickColour; }
    COLORREF GetLabelColour() const { return m_labelColour; }

protected:
    // The label of a value in the label format.
    virtual std::string FormatLabel(double value) const;
    // The tick and label at v, when inside the plot; offset moves the label down (a date line).
    // Each value from, from + step, ... below to that may show in the plot.
    void ForEachVisibleStep(const QRect& plot, double from, double to, const std::function<void(double)>& draw) const;
    void DrawTickAndLabel(QPainter& dc, const QRect& plot, double value, const std::string& label,
                          double lineOffset) const;

    bool m_visible = true;
    bool m_ticks = true;
    bool m_vertical = false;
    double m_step = 5.0;
    double m_minimum = 0;
    double m_maximum = 100;
    int m_tickLength = 8;
    double m_pixels = 10.0;
    double m_units = 1.0;
    double m_origin = 0;
    double m_direction = 1.0;
    std::string m_fontFace = "Arial";
    int m_fontSize = 100;
    COLORREF m_tickColour;
    COLORREF m_labelColour;
    std::string m_labelFormat = "%.0f";
};
