/*
 * Hands out one shared table of window openers, built on first use.
 */
#include "TerminalWizardsWindows.h"

CTerminalWizardsWindows& TerminalWizardsWindows()
{
    static CTerminalWizardsWindows windows;
    return windows;
}
