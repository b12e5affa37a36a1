#include "WizardSheet.h"

#include "ConsoleLog.h"
#include "FrameImages.h"
#include "ImageCatalog.h"
#include "PostedMessage.h"
#include "QtColors.h"
#include "UserPrompts.h"
#include "WizardPage.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

void RegisterSheetImages()
{
    CImageCatalog& images = CImageCatalog::Instance();
    if (!images.Has(IDI_SHEET_ICON)) RegisterFrameImages();
    if (images.Has(IDB_WIZARD_HEADER)) return;
    // A terminal: a screen on a stand.
    images.Register(IDB_WIZARD_HEADER, QSize(50, 50), [](QPainter& p, QSize) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 0, 50, 50), Qt::white);
        p.setPen(QPen(QColor(40, 40, 60), 2));
        p.setBrush(QColor(0, 90, 160));
        p.drawRoundedRect(QRect(6, 7, 38, 27), 3, 3);
        p.fillRect(QRect(10, 11, 30, 19), QColor(200, 230, 255));
        p.setBrush(QColor(120, 120, 130));
        p.drawRect(QRect(21, 35, 8, 5));
        p.drawRoundedRect(QRect(13, 40, 24, 4), 2, 2);
    });
}

QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* Button(const char* text, int id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

// The first control of the page that takes focus by Tab, in the page's tab order.
QWidget* FirstField(QWidget& page)
{
    for (QWidget* w = page.nextInFocusChain(); w && w != &page; w = w->nextInFocusChain()) {
        if (!page.isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&page)) return w;
    }
    return nullptr;
}

}  // namespace

CWizardSheet::CWizardSheet(const std::string& caption, QWidget* parent, unsigned startPage)
    : QDialog(parent), m_startPage(startPage)
{
    RegisterSheetImages();
    setObjectName("PropertySheet");
    setWindowTitle(ToQ(caption));
    setWindowIcon(CImageCatalog::Instance().Get(IDI_SHEET_ICON));

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(palette);
    m_title = new QLabel(header);
    m_title->setObjectName("HeaderTitle");
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subTitle = new QLabel(header);
    m_subTitle->setObjectName("HeaderSubTitle");
    m_subTitle->setTextFormat(Qt::PlainText);
    m_subTitle->setWordWrap(true);
    // Room for the longest subtitles, which take two lines.
    m_subTitle->setMinimumHeight(2 * m_subTitle->fontMetrics().lineSpacing());
    auto* bitmap = new QLabel(header);
    bitmap->setObjectName(QString::number(IDB_WIZARD_HEADER));
    bitmap->setPixmap(CImageCatalog::Instance().Get(IDB_WIZARD_HEADER));
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(16);
    indented->addWidget(m_subTitle, 1);
    texts->addLayout(indented);
    texts->addStretch();
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 8, 8);
    headerLayout->addLayout(texts, 1);
    headerLayout->addWidget(bitmap, 0, Qt::AlignTop);

    m_stack = new QStackedWidget(this);
    m_back = Button("< &Back", ID_WIZBACK, this);
    m_next = Button("&Next >", ID_WIZNEXT, this);
    m_finish = Button("Finish", ID_WIZFINISH, this);
    auto* cancel = Button("Cancel", IDCANCEL, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(8);
    buttons->addWidget(m_finish);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    layout->addWidget(Line(this));
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(16, 4, 16, 4);
    pages->addWidget(m_stack);
    layout->addLayout(pages, 1);
    layout->addWidget(Line(this));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(8, 0, 8, 0);
    buttonRow->addLayout(buttons);
    layout->addLayout(buttonRow);

    connect(m_back, &QPushButton::clicked, this, [this] { Guarded([this] { OnBack(); }); });
    connect(m_next, &QPushButton::clicked, this, [this] { Guarded([this] { OnNext(); }); });
    connect(m_finish, &QPushButton::clicked, this, [this] { Guarded([this] { OnFinish(); }); });
    connect(cancel, &QPushButton::clicked, this, &CWizardSheet::reject);
    // A disabled button's own mnemonic lets Alt+letter through to the focused edit as the letter:
    // the sheet keeps those keys and passes them on to the button only while it can be pressed.
    for (QPushButton* button : {m_back, m_next}) {
        auto* mnemonic = new QShortcut(button->shortcut(), this);
        button->setShortcut(QKeySequence());
        connect(mnemonic, &QShortcut::activated, button, [button] {
            if (!button->isHidden()) button->click();
        });
    }
    ApplyButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
}

CWizardSheet::~CWizardSheet() = default;

void CWizardSheet::AddPage(CWizardPage& page) { m_pages.push_back(&page); }

CWizardPage* CWizardSheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)] : nullptr;
}

std::string CWizardSheet::HeaderText(int) const { return {}; }

void CWizardSheet::OnInitDialog() { SetActivePage(int(m_startPage)); }

int CWizardSheet::DoModal()
{
    m_ended = false;
    setResult(0);
    Guarded([this] { OnInitDialog(); });
    int result = this->result();
    if (!m_ended) {
        try {
            result = UserPrompts().RunDialog(*this);
        } catch (const std::exception& failure) {
            ConsoleLog().LogAlways("The wizard failed: %s", failure.what());
            result = -1;
        }
    }
    if (result == -1) ConsoleLog().LogAlways("The wizard \"%s\" ended after a failure", FromQ(windowTitle()).c_str());
    return result;
}

void CWizardSheet::EndDialog(int result)
{
    m_ended = true;
    done(result);
}

void CWizardSheet::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        ConsoleLog().LogAlways("The wizard \"%s\" failed: %s", FromQ(windowTitle()).c_str(), failure.what());
        EndDialog(-1);
    } catch (...) {
        ConsoleLog().LogAlways("The wizard \"%s\" failed", FromQ(windowTitle()).c_str());
        EndDialog(-1);
    }
}

void CWizardSheet::SetActivePage(int index)
{
    CWizardPage* page = GetPage(index);
    if (!page) return;
    if (!page->GetWindow()) page->Create(*this, *m_stack);
    m_active = index;
    if (QWidget* window = page->GetWindow()) {
        if (m_stack->indexOf(window) < 0) m_stack->addWidget(window);
        m_stack->setCurrentWidget(window);
    }
    m_title->setText(ToQ(HeaderText(page->GetHeaderTitle())));
    m_subTitle->setText(ToQ(HeaderText(page->GetHeaderSubTitle())));
    page->OnSetActive();
    // A page that placed no focus of its own gets it in its first field, so typing is not lost.
    if (QWidget* window = page->GetWindow(); window && !window->isAncestorOf(focusWidget())) {
        if (QWidget* first = FirstField(*window)) first->setFocus(Qt::TabFocusReason);
    }
}

void CWizardSheet::SetWizardButtons(unsigned flags)
{
    QCoreApplication::postEvent(this, new CPostedMessage(PSM_SETWIZBUTTONS, 0, intptr_t(flags)));
}

bool CWizardSheet::event(QEvent* event)
{
    if (const CPostedMessage* message = AsPostedMessage(event); message && message->Number() == PSM_SETWIZBUTTONS) {
        ApplyButtons(unsigned(message->lParam));
        return true;
    }
    return QDialog::event(event);
}

void CWizardSheet::ApplyButtons(unsigned flags)
{
    m_back->setEnabled(flags & PSWIZB_BACK);
    m_next->setEnabled(flags & PSWIZB_NEXT);
    m_finish->setEnabled((flags & PSWIZB_FINISH) && !(flags & PSWIZB_DISABLEDFINISH));
}

int CWizardSheet::Route(int result, int step) const
{
    if (result == -1) return -1;
    if (result == 0) {
        const int neighbour = m_active + step;
        return GetPage(neighbour) ? neighbour : -1;
    }
    for (int index = 0; index < GetPageCount(); ++index)
        if (m_pages[size_t(index)]->GetDialogId() == result) return index;
    ConsoleLog().LogAlways("The wizard has no page %d; it stays on page %d", result,
                           GetActivePage() ? GetActivePage()->GetDialogId() : 0);
    return -1;
}

void CWizardSheet::OnNext()
{
    CWizardPage* page = GetActivePage();
    if (!page || !m_next->isEnabled()) return;
    const int target = Route(page->OnWizardNext(), 1);
    if (target >= 0 && !m_ended) SetActivePage(target);
}

void CWizardSheet::OnBack()
{
    CWizardPage* page = GetActivePage();
    if (!page || !m_back->isEnabled()) return;
    const int target = Route(page->OnWizardBack(), -1);
    if (target >= 0 && !m_ended) SetActivePage(target);
}

void CWizardSheet::OnFinish()
{
    CWizardPage* page = GetActivePage();
    if (!page || !m_finish->isEnabled()) return;
    if (page->OnWizardFinish() && !m_ended) EndDialog(ID_WIZFINISH);
}

void CWizardSheet::reject()
{
    if (m_ended) return;
    Guarded([this] {
        for (CWizardPage* page : m_pages)
            if (page->GetWindow()) page->OnCancel();
    });
    if (!m_ended) EndDialog(IDCANCEL);
}

namespace {

CWizardSheet* SheetOf(QWidget* window)
{
    for (QWidget* widget = window; widget; widget = widget->parentWidget())
        if (auto* sheet = qobject_cast<CWizardSheet*>(widget)) return sheet;
    return nullptr;
}

}  // namespace

bool InEndedWizard(QWidget* window)
{
    const CWizardSheet* sheet = SheetOf(window);
    return sheet && sheet->IsEnded();
}

std::optional<int> AskInWizard(QWidget* window, const std::string& text, const std::string& caption, unsigned style)
{
    const QPointer<CWizardSheet> sheet = SheetOf(window);
    const bool inSheet = !sheet.isNull();
    if (inSheet && sheet->IsEnded()) return std::nullopt;
    const int answer = UserPrompts().MessageBox(text, caption, style);
    if (inSheet && (!sheet || sheet->IsEnded())) return std::nullopt;
    return answer;
}

#include "moc_WizardSheet.cpp"
