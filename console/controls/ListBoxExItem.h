#pragma once
// One row of a property list box: a caption, its colours and, for the edit and drop-down kinds, a
// live child control that the row owns and places beside its caption whenever it is drawn.
#include "QtText.h"

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>

class QPainter;

// One draw of a row: its rectangle in the list and its state.
struct CListBoxExDraw
{
    QPainter* painter = nullptr;
    QRect rect;
    bool selected = false;
    bool disabled = false;
};

// The caption starts this far into the row.
constexpr int kCaptionLeft = 12;

class CListBoxExItem
{
public:
    explicit CListBoxExItem(std::string caption);
    virtual ~CListBoxExItem() = default;
    CListBoxExItem(const CListBoxExItem&) = delete;
    CListBoxExItem& operator=(const CListBoxExItem&) = delete;

    virtual void Draw(const CListBoxExDraw& record, const QFontMetrics& metrics) = 0;
    // The row's width and height (at most 255 once the list stores it).
    virtual QSize Measure(const QFontMetrics& metrics) const = 0;
    // The caption's text extent, 4 pixels added to the height.
    virtual QSize GetCaptionExtent(const QFontMetrics& metrics) const;
    virtual void SetCaptionWidth(int) {}
    virtual QWidget* GetControl() const { return m_control.get(); }

    std::string caption;
    COLORREF background;
    COLORREF selectedBackground;
    COLORREF textColor;
    COLORREF disabledTextColor;
    COLORREF selectedTextColor;

protected:
    // Fills the row (one pixel in on each side when inset) and draws the caption.
    void Paint(const CListBoxExDraw& record, COLORREF fill, COLORREF text, bool inset) const;
    std::unique_ptr<QWidget> m_control;
};

// The edit and drop-down rows: a control beside the caption, or in the list's control column.
class CListBoxExControlItem : public CListBoxExItem
{
public:
    using CListBoxExItem::CListBoxExItem;
    void Draw(const CListBoxExDraw& record, const QFontMetrics& metrics) override;
    QSize Measure(const QFontMetrics& metrics) const override;
    void SetCaptionWidth(int width) override { m_captionWidth = width; }
    // Where the control goes in a row at the rectangle.
    QPoint ControlPosition(const QRect& row, const QFontMetrics& metrics) const;

protected:
    // The control's rectangle is the given left and top with the control's size.
    void Adopt(std::unique_ptr<QWidget> control, const QRect& rect);
    int m_captionWidth = -1;
    QRect m_controlRect;
    // Caption and list rows draw their selection one pixel in.
    bool m_insetSelection = true;
};
