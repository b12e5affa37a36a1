#pragma once
// A wizard sheet: a header (title, subtitle, bitmap 417), the pages in a stack and the buttons
// Back, Next, Finish and Cancel, Finish offered on every page. A page moves the sheet by the
// dialog id its Next or Back handler returns; the buttons change only through the posted
// PSM_SETWIZBUTTONS, so a page sets them while it activates and they apply afterwards. Pages
// get their windows at first show.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CWizardPage;
class QLabel;
class QPushButton;
class QStackedWidget;

// Buttons and their ids.
constexpr int ID_WIZBACK = 12323;
constexpr int ID_WIZNEXT = 12324;
constexpr int ID_WIZFINISH = 12325;
constexpr int PSM_SETWIZBUTTONS = 1136;
constexpr unsigned PSWIZB_BACK = 1;
constexpr unsigned PSWIZB_NEXT = 2;
constexpr unsigned PSWIZB_FINISH = 4;
constexpr unsigned PSWIZB_DISABLEDFINISH = 8;
constexpr int IDI_SHEET_ICON = 128;
constexpr int IDB_WIZARD_HEADER = 417;
// The interior of a page in dialog units.
constexpr int kWizardPageWidth = 317;
constexpr int kWizardPageHeight = 143;

class CWizardSheet : public QDialog
{
    Q_OBJECT
public:
    CWizardSheet(const std::string& caption, QWidget* parent, unsigned startPage);
    ~CWizardSheet() override;

    // Pages in their order; the sheet does not own them.
    void AddPage(CWizardPage& page);
    int GetPageCount() const { return int(m_pages.size()); }
    CWizardPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    CWizardPage* GetActivePage() const { return GetPage(m_active); }

    // The sheet's result: ID_WIZFINISH, IDCANCEL (2), 0 when ended by a page or its owner, -1
    // after a failure in a handler (logged).
    int DoModal();
    // Shows the page at the index, making its window at its first show.
    void SetActivePage(int index);
    // Posts PSM_SETWIZBUTTONS with the flags.
    void SetWizardButtons(unsigned flags);
    // Ends the sheet with the result.
    void EndDialog(int result);
    // Whether the sheet was ended since its run began: by a page, by its owner (while one of its
    // own boxes was open, too) or by a failure.
    bool IsEnded() const { return m_ended; }
    // Runs a handler so that an exception ends the sheet with -1 instead of crossing Qt.
    void Guarded(const std::function<void()>& handler);

    // The header text of a string number; a sheet with a string table overrides it.
    virtual std::string HeaderText(int number) const;
    // Runs before the start page is shown; the override links the pages first.
    virtual void OnInitDialog();

    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void OnNext();
    void OnBack();
    void OnFinish();
    // The page reached by a routing result from the active page, or -1 to stay.
    int Route(int result, int step) const;
    void ApplyButtons(unsigned flags);

    std::vector<CWizardPage*> m_pages;
    int m_active = -1;
    unsigned m_startPage;
    bool m_ended = false;
    QLabel* m_title = nullptr;
    QLabel* m_subTitle = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
};

// A question from a wizard's handler (its Finish above all): the answer, or none when the sheet
// the window belongs to was ended before or while the box was open (its owner took its object
// away), so that nothing the answer would have done is done. Outside a sheet it only asks.
std::optional<int> AskInWizard(QWidget* window, const std::string& text, const std::string& caption, unsigned style);
// Whether the window belongs to a sheet that was ended: a handler whose own dialog or picker ran
// meanwhile writes nothing then.
bool InEndedWizard(QWidget* window);
