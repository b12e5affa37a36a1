#pragma once

// Fills UsersWindows() with the user wizard, the vCenter server wizard and the snapshot dialogs.
void RegisterUsersWindows();
