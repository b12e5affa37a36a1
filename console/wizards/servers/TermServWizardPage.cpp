#include "TermServWizardPage.h"

#include "TerminalServerData.h"
#include "WizardSheet.h"

#include <charconv>
#include <cstdlib>

CTermServWizardPage::CTermServWizardPage(int dialogId, int headerTitle, int headerSubTitle)
    : CWizardPage(dialogId, headerTitle, headerSubTitle)
{
}

int CTermServWizardPage::OnWizardNext()
{
    Store();
    return NextPage();
}

int CTermServWizardPage::OnWizardBack()
{
    Store();
    return 0;
}

bool CTermServWizardPage::OnWizardFinish()
{
    Store();
    return true;
}

void CTermServWizardPage::SetButtons(bool back, bool next, bool finishCondition)
{
    unsigned flags = (IsValid() && finishCondition) ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
    if (back) flags |= PSWIZB_BACK;
    if (next) flags |= PSWIZB_NEXT;
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
}

bool CTermServWizardPage::IsValid() const
{
    std::string message;
    return Data && Data->Configuration && Data->Validate(message);
}

std::string CTermServWizardPage::Text(const char* column) const
{
    return Data && Data->GetRowCount() > 0 && Data->FindColumn(column) ? Data->GetString(0, column) : std::string();
}

void CTermServWizardPage::SetText(const char* column, const std::string& value)
{
    if (Data && Data->GetRowCount() > 0 && Data->FindColumn(column)) Data->SetString(0, column, value);
}

int64_t CTermServWizardPage::Integer(const char* column) const { return EditInteger(Text(column)); }

void CTermServWizardPage::SetInteger(const char* column, int64_t value)
{
    if (Data && Data->GetRowCount() > 0 && Data->FindColumn(column)) Data->SetInt64(0, column, value);
}

double CTermServWizardPage::Real(const char* column) const { return EditReal(Text(column)); }

void CTermServWizardPage::SetReal(const char* column, double value)
{
    if (Data && Data->GetRowCount() > 0 && Data->FindColumn(column)) Data->SetDouble(0, column, value);
}

int EditInteger(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    int value = 0;
    const char* begin = text.data() + first + (text[first] == '+' ? 1 : 0);
    const auto [end, failure] = std::from_chars(begin, text.data() + text.size(), value);
    return failure == std::errc() ? value : 0;
}

double EditReal(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0.0;
    double value = 0.0;
    const auto [end, failure] = std::from_chars(text.data() + first, text.data() + text.size(), value);
    return failure == std::errc() ? value : 0.0;
}
