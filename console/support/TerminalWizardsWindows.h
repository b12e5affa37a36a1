#pragma once

#include <functional>
#include <string>

class CNodeConfiguration;
class IHeldTerminalWizard;
class QWidget;

// The terminal wizards' windows that other features open; RegisterTerminalWizardsWindows() fills them.
struct CTerminalWizardsWindows
{
    // The terminal wizard (mode 2: the group wizard) on a configuration its caller owns; the
    // sheet's result. While it runs, *held (when given) names it to the caller.
    std::function<int(QWidget* parent, const std::string& caption, CNodeConfiguration& configuration,
                      bool addBrevanes, bool addReplacement, int mode, IHeldTerminalWizard** held)>
        editTerminal;
};

CTerminalWizardsWindows& TerminalWizardsWindows();
