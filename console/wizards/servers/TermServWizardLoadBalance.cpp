/*
 * Edits the minimum and maximum Evenload limits for processor, memory and sessions. One table
 * drives the layout, the loading in OnSetActive and the saving in Store, so a new limit needs just
 * another row with its control ids and columns.
 */
#include "TermServWizardLoadBalance.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "StoredValues.h"

#include <QLineEdit>

#include <cstdio>

namespace {

// The real flag picks both the display format and the setter: true for limits with a fraction,
// false for whole numbers.
struct LimitRow
{
    const char* label;
    int minId;
    int maxId;
    const char* minColumn;
    const char* maxColumn;
    bool real;
};

const LimitRow kRows[] = {
    {"CPU Utilization (%)", IDC_TERMSERV_CPU_MIN, IDC_TERMSERV_CPU_MAX, "CPUMin", "CPUMax", true},
    {"Memory Utilization (%)", IDC_TERMSERV_MEM_MIN, IDC_TERMSERV_MEM_MAX, "MemMin", "MemMax", true},
    {"Sessions", IDC_TERMSERV_SESSION_MIN, IDC_TERMSERV_SESSION_MAX, "SessionMin", "SessionMax", false},
};

// Real values get one decimal and a width of at least four, so 7.5 becomes 7.5 with a leading
// space and 100 becomes 100.0. Whole numbers drop any fraction: 12.9 gives 12.
std::string Format(double value, bool real)
{
    char text[64];
    if (real)
        std::snprintf(text, sizeof text, "%4.1f", value);
    else
        std::snprintf(text, sizeof text, "%d", int(value));
    return text;
}

} // namespace

CTermServWizardLoadBalance::CTermServWizardLoadBalance() : CTermServWizardPage(IDD_TERMSERV_LOAD, 211, 212) {}

void CTermServWizardLoadBalance::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Evenload Limits", 0, QRect(14, 6, 290, 80), -1);
    builder.AddStatic("Minimum", 0, QRect(130, 18, 60, 9), -1);
    builder.AddStatic("Maximum", 0, QRect(210, 18, 60, 9), -1);
    int top = 30;
    for (const LimitRow& row : kRows) {
        builder.AddStatic(row.label, 0, QRect(21, top + 2, 105, 9), -1);
        AddEdit(builder, QRect(130, top, 60, 13), row.minId);
        AddEdit(builder, QRect(210, top, 60, 13), row.maxId);
        top += 18;
    }
}

void CTermServWizardLoadBalance::OnSetActive()
{
    for (const LimitRow& row : kRows) {
        Item<QLineEdit>(row.minId)->setText(ToQ(Format(Real(row.minColumn), row.real)));
        Item<QLineEdit>(row.maxId)->setText(ToQ(Format(Real(row.maxColumn), row.real)));
    }
    // The constructor of the wizard adds this page last, so there is nothing to go on to.
    SetButtons(true, false);
}

void CTermServWizardLoadBalance::Store()
{
    for (const LimitRow& row : kRows)
        for (const auto& [id, column] : {std::pair{row.minId, row.minColumn}, std::pair{row.maxId, row.maxColumn}}) {
            // Handles the minimum and then the maximum of each row; the same flag that formatted
            // the text decides how it is parsed and stored.
            const std::string text = FromQ(Item<QLineEdit>(id)->text());
            if (row.real)
                SetReal(column, EditReal(text));
            else
                SetInteger(column, EditInteger(text));
        }
}
