#pragma once
// An owner-drawn list box of property rows: captions, edit rows and drop-down rows whose controls
// live in a container ("ControlContainer") over the list and follow their rows. Row heights fit
// their controls (at most 255); scrolling hides every control until its row is drawn again.
// Focusing a row's control selects its row.
#include "ListBoxExItem.h"

#include <QListWidget>

#include <memory>
#include <optional>
#include <vector>

class CListBoxEx : public QListWidget
{
    Q_OBJECT
public:
    explicit CListBoxEx(QWidget* parent = nullptr);
    ~CListBoxEx() override;

    // Each gives the new entry's index.
    int AddString(const std::string& caption);
    int AddEdit(const std::string& caption, const QRect& rect);
    int AddList(const std::string& caption, const QRect& rect);
    // None for a caption row or an index outside the rows.
    QWidget* GetControl(int index) const;
    CListBoxExItem* GetItem(int index) const;
    void SetCaptionWidth(int width);
    // The list's font, also for every row control.
    void SetListFont(const QFont& font);
    QSize GetItemExtent(int index) const;
    // The measured height of a row, as the list stores it.
    int MeasureItem(int index) const;
    QWidget* GetContainer() const { return m_container; }
    void DrawRow(QPainter& painter, const QRect& rect, int index, bool selected);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Add(std::unique_ptr<CListBoxExItem> item);
    // The container takes clicks only where a control shows.
    void UpdateContainer();
    void OnRowsRemoved(int first, int last);

    QWidget* m_container;
    std::vector<std::unique_ptr<CListBoxExItem>> m_items;
    int m_captionWidth = 0;
    bool m_hiding = false;
    std::optional<QFont> m_font;
};
