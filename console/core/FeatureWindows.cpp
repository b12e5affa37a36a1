#include "FeatureWindows.h"

#include "ServerWizardsWindowsRegistration.h"
#include "TerminalWizardsWindowsRegistration.h"

void RegisterFeatureWindows()
{
    RegisterServerWizardsWindows();
    RegisterTerminalWizardsWindows();
}
