#pragma once

// Fills ServerWizardsWindows() with the terminal-server, display-client, overlay and camera wizards.
void RegisterServerWizardsWindows();
