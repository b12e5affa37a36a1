#pragma once
// One page of a wizard sheet: a dialog template with the numbers of its header title and
// subtitle. The page object lives as long as its owner; its window is made the first time the
// sheet shows it, so everything the page reads in OnInitDialog must be set before then.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class CDlgTemplateBuilder;
class CWizardSheet;

class CWizardPage
{
public:
    CWizardPage(int dialogId, int headerTitle, int headerSubTitle);
    virtual ~CWizardPage();
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    int GetDialogId() const { return m_dialogId; }
    int GetHeaderTitle() const { return m_headerTitle; }
    int GetHeaderSubTitle() const { return m_headerSubTitle; }
    // Null until the page was first shown.
    QWidget* GetWindow() const { return m_window; }
    CWizardSheet* GetParentSheet() const { return m_sheet; }

    // Made by the sheet at the page's first show.
    void Create(CWizardSheet& sheet, QWidget& parent);

    // The page's controls, placed in dialog units; the builder's dialog becomes the page window.
    virtual void BuildControls(CDlgTemplateBuilder& builder) = 0;
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    // 0 for the neighbour in the sheet's order, -1 to stay, else the dialog id of the page to show.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    // True lets the sheet close with Finish.
    virtual bool OnWizardFinish() { return true; }
    virtual void OnCancel() {}

    // Runs a control's handler so that an exception ends the sheet instead of crossing Qt.
    template <class Sender, class Signal>
    void Handle(Sender* sender, Signal signal, std::function<void()> handler)
    {
        QObject::connect(sender, signal, m_window, [this, handler = std::move(handler)] { Guarded(handler); });
    }
    void Guarded(const std::function<void()>& handler);

    // A control of the page window by its id.
    template <class T>
    T* Item(int id) const
    {
        return m_window ? m_window->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
    }

private:
    int m_dialogId;
    int m_headerTitle;
    int m_headerSubTitle;
    CWizardSheet* m_sheet = nullptr;
    QPointer<QWidget> m_window;
};
