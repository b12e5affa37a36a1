/*
 * Installs a callback that builds a terminal wizard around the caller's configuration, runs it
 * modally and returns DoModal's result.
 */
#include "TerminalWizardsWindowsRegistration.h"

#include "TermPropWizard.h"
#include "TerminalWizardsWindows.h"

void RegisterTerminalWizardsWindows()
{
    TerminalWizardsWindows().editTerminal = [](QWidget* parent, const std::string& caption,
                                               CNodeConfiguration& configuration, bool addBrevanes,
                                               bool addReplacement, int mode, IHeldTerminalWizard** held) {
        CTermPropWizard wizard(caption, parent, addBrevanes, addReplacement, mode);
        wizard.m_pConfig = &configuration;
        // The wizard is a local object, so the caller's pointer is valid only while DoModal runs
        // and is cleared before returning.
        if (held) *held = &wizard;
        const int result = wizard.DoModal();
        if (held) *held = nullptr;
        return result;
    };
}
