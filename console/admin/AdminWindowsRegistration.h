#pragma once

// Fills AdminWindows() with the server properties and server list wizards and the continuous
// synchronisation window.
void RegisterAdminWindows();
