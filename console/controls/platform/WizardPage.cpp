#include "WizardPage.h"

#include "DlgTemplateBuilder.h"
#include "WizardSheet.h"

CWizardPage::CWizardPage(int dialogId, int headerTitle, int headerSubTitle)
    : m_dialogId(dialogId), m_headerTitle(headerTitle), m_headerSubTitle(headerSubTitle)
{
}

CWizardPage::~CWizardPage() { delete m_window.data(); }

void CWizardPage::Create(CWizardSheet& sheet, QWidget& parent)
{
    m_sheet = &sheet;
    CDlgTemplateBuilder builder;
    QDialog& dialog = builder.BeginTemplate(0, QRect(0, 0, kWizardPageWidth, kWizardPageHeight), "");
    dialog.setObjectName(QString("IDD_%1").arg(m_dialogId));
    BuildControls(builder);
    QWidget* window = builder.Take().release();
    // The template's size is the least the page needs; its items are placed, not laid out.
    window->setMinimumSize(window->size());
    window->setParent(&parent);
    m_window = window;
    OnInitDialog();
}

void CWizardPage::Guarded(const std::function<void()>& handler)
{
    if (m_sheet) m_sheet->Guarded(handler);
    else handler();
}
