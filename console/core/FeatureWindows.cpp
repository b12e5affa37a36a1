/*
 * Runs the window registrations of the admin, server wizard and terminal wizard parts.
 */
#include "FeatureWindows.h"

#include "AdminWindowsRegistration.h"
#include "ServerWizardsWindowsRegistration.h"
#include "TerminalWizardsWindowsRegistration.h"

void RegisterFeatureWindows()
{
    RegisterAdminWindows();
    RegisterServerWizardsWindows();
    RegisterTerminalWizardsWindows();
}
