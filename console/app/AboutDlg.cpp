/*
 * Builds the About dialog in code from the release constants and runs it through the prompt
 * interface, which lets a scripted prompt stand in for the user.
 */
#include "AboutDlg.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"

#include <QPushButton>

std::string ReleaseCaption() { return std::string("Corviskline ") + CORVISKLINE_VERSION; }

int ShowAboutBox(QWidget* parent)
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, 100, QRect(0, 0, 200, 62), "About Corviskline", parent);
    builder.AddStatic(std::string("Corviskline ") + CORVISKLINE_VERSION + " " + CORVISKLINE_SERVICE_PACK + " - Build " +
                          std::to_string(CORVISKLINE_BUILD),
                      0, QRect(7, 10, 186, 8), 1017);
    builder.AddStatic(std::string("Released ") + CORVISKLINE_RELEASE_DATE, 0, QRect(7, 25, 186, 8), 1677);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(143, 41, 50, 14), 1);
    const auto dialog = builder.Take();
    // Connected after Take, which yields the finished dialog, and before RunDialog, so that OK can
    // end it.
    ConnectDialogButtons(*dialog);
    return UserPrompts().RunDialog(*dialog);
}
