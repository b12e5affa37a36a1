#include "FeatureWindows.h"

#include "AdminWindowsRegistration.h"

void RegisterFeatureWindows()
{
    RegisterAdminWindows();
}
