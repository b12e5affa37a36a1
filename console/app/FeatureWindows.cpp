#include "FeatureWindows.h"

#include "AdminWindowsRegistration.h"
#include "UsersWindowsRegistration.h"

void RegisterFeatureWindows()
{
    RegisterAdminWindows();
    RegisterUsersWindows();
}
