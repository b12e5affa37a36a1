#pragma once

// Fills TerminalWizardsWindows() with the terminal wizard.
void RegisterTerminalWizardsWindows();
