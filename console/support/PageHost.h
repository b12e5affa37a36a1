#pragma once
// The right pane as its pages see it: the widget they draw in, the document, the tab bar and the
// page refresh clock. The application's right pane implements it.
#include <QWidget>

class IConsoleDocument;
class QTabBar;

class CPageHost : public QWidget
{
public:
    using QWidget::QWidget;

    virtual IConsoleDocument& GetDocument() const = 0;
    virtual QTabBar& GetTabs() const = 0;
    // The next request refreshes the page at once.
    virtual void ResetRefreshTime() = 0;
};
