/*
 * Shows three fixed paragraphs as the wizard's first step, so only Next and Finish are offered,
 * and Finish goes straight to SaveList.
 */
#include "BrevaneWizardEntry.h"

#include "AdminIds.h"
#include "BrevaneConfiguration.h"
#include "DlgTemplateBuilder.h"
#include "WizardSheet.h"

#include <QLabel>

CBrevaneWizardEntry::CBrevaneWizardEntry() : CBrevaneWizardPage(IDD_BREVANE_ENTRY, 156, 157) {}

void CBrevaneWizardEntry::BuildControls(CDlgTemplateBuilder& builder)
{
    const char* texts[] = {
        "The Corviskline Server List defines the Corviskline Servers on your network. Terminals establish a "
        "monitoring connection to the Corviskline Servers in this list.",
        "The list can be an ordered list of servers that terminals try in turn, or two servers whose "
        "configuration is synchronized automatically.",
        "If a Name Server is used, only the name of each Corviskline Server is needed.",
    };
    // Each text is 30 high on a step of 38, so the tops are 8, 46 and 84 with a gap of 8.
    int y = 8;
    for (const char* text : texts) {
        static_cast<QLabel*>(builder.AddStatic(text, 0, QRect(14, y, 290, 30), -1))->setWordWrap(true);
        y += 38;
    }
}

// Configuration starts as null and must be set before this runs.
void CBrevaneWizardEntry::OnInitDialog() { Configuration->LoadAutoSync(); }

void CBrevaneWizardEntry::OnSetActive() { SetButtons(PSWIZB_NEXT | PSWIZB_FINISH); }

bool CBrevaneWizardEntry::OnWizardFinish() { return SaveList(); }
