#pragma once
// The browser host (child 116): a host window around one browser control, which exists from
// ShowBrowser to CloseBrowser; every browser operation does nothing without it.
#include "MSIEContainer.h"
#include "WrapNonMFCWindow.h"

#include <memory>
#include <string>

class CMSIEWindow : public WrapNonMFCWindow
{
public:
    CMSIEWindow() = default;
    ~CMSIEWindow() override;

    bool Create(const QRect& rect, QWidget* parent);
    // Creates the browser filling the host, or fits the one there.
    void ShowBrowser();
    // A local file only.
    void Navigate(const std::string& address);
    // Through the printer dialog; nothing before a document is shown.
    void Print();
    void CloseBrowser();
    void Invalidate(bool erase);
    CMSIEContainer* GetBrowser() const { return m_browser.get(); }

private:
    std::unique_ptr<CMSIEContainer> m_browser;
};
