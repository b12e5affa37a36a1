#pragma once
// A picture chooser: one picture of the image catalogue at a time with a scroll bar beside it;
// scrolling or choosing tells the parent (id, code 1).
#include <QWidget>

#include <vector>

class QLabel;
class QScrollBar;

class CScrollBitmap : public QWidget
{
    Q_OBJECT

public:
    CScrollBitmap(QWidget* parent, int id);

    // Appends the catalogue picture of the id; the range becomes 0 .. count - 1, at 0.
    void AddBitmap(int imageId);
    // The id's position becomes current (no notification when it already is).
    void SelectId(int imageId);
    // -1 without pictures.
    int GetSelectedId() const;
    int GetIndex() const { return m_index; }
    void SetIndex(int index, bool force);
    void Clear();
    void Reset();

signals:
    void notify(int id, int code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnScroll(int action);
    void Show();

    int m_id;
    QScrollBar* m_scrollBar;
    QLabel* m_picture;
    std::vector<int> m_ids;
    int m_index = 0;
};
