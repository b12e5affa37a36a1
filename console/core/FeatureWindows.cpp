#include "FeatureWindows.h"

#include "UsersWindowsRegistration.h"

void RegisterFeatureWindows()
{
    RegisterUsersWindows();
}
