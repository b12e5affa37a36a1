#pragma once
// The small picture of a terminal screen on the overlay pages: a rounded frame in the target's
// proportions with one outlined rectangle per overlay, the selected one filled. One paint routine,
// so that it can be rendered into an image as well as onto the control.
#include "FRect.h"

#include <QAbstractButton>

#include <cstdint>
#include <vector>

class QPainter;

class COverlayBitmap : public QAbstractButton
{
    Q_OBJECT
public:
    explicit COverlayBitmap(QWidget* parent = nullptr);

    // Reads the client area once; bars are children 1 (vertical) and 2 (horizontal).
    int Init(int margin, bool vertical, bool horizontal);
    // A target of 0 or less (or no finite size) leaves only the frame to draw.
    void SetTargetSize(double width, double height, bool keepProportions);
    void RemoveAllRects() { m_rects.clear(); }
    int64_t AddRect(const CFRect& rect);
    void SetSelected(int64_t index) { m_selected = index; }
    void DrawItem(QPainter& painter) const;

    bool IsInitialised() const { return m_initialised; }
    double XScale() const { return m_xScale; }
    double YScale() const { return m_yScale; }
    QPoint Origin() const { return m_origin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_xScale = 1.0;
    double m_yScale = 1.0;
    int64_t m_selected = -1;
    bool m_initialised = false;
    bool m_hasTarget = true;
    QRect m_area;
    // Right and bottom are exclusive, as the frame is drawn.
    QRect m_frame;
    QPoint m_origin;
    QPoint m_edge;
    int m_margin = 4;
    std::vector<CFRect> m_rects;
};
