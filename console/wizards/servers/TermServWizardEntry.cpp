/*
 * Shows two fixed paragraphs that introduce the wizard, and neither reads nor writes the record.
 */
#include "TermServWizardEntry.h"

#include "DlgTemplateBuilder.h"
#include "ServersWizardIds.h"

#include <QLabel>

CTermServWizardEntry::CTermServWizardEntry() : CTermServWizardPage(IDD_TERMSERV_ENTRY, 164, 165) {}

void CTermServWizardEntry::BuildControls(CDlgTemplateBuilder& builder)
{
    QWidget* introduction = builder.AddStatic(
        "This wizard adds a Terminal Server to the Corviskline server, or changes one: its name, address and log-in "
        "account, the connection types it offers, how often its data is gathered and its Evenload limits.",
        0, QRect(14, 10, 290, 40), -1);
    QWidget* addressing = builder.AddStatic("Enter the Terminal Server's name and its IP address. When the Corviskline "
                                            "server uses a name server, the name alone is needed.",
                                            0, QRect(14, 56, 290, 30), -1);
    // Both texts are longer than one line of the page, so they need word wrap, and top alignment
    // keeps them at the upper edge of their boxes. The cast relies on AddStatic having created a
    // QLabel; it is not checked at run time.
    for (QWidget* text : {introduction, addressing}) {
        static_cast<QLabel*>(text)->setWordWrap(true);
        static_cast<QLabel*>(text)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

void CTermServWizardEntry::OnSetActive() { SetButtons(false, true); }
