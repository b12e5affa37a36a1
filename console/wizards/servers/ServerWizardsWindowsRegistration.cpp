/*
 * Hooks the four wizards into the shared table of window functions, so code that opens them needs
 * only that table and not the wizard classes. Each function runs its wizard modally and returns
 * true only when it ended with Finish.
 */
#include "ServerWizardsWindowsRegistration.h"

#include "CameraPropWizard.h"
#include "OverlayPropWizard.h"
#include "ServerWizardsWindows.h"
#include "TSGroupWizard.h"
#include "TermServWizard.h"

void RegisterServerWizardsWindows()
{
    CServerWizardsWindows& windows = ServerWizardsWindows();
    // The wizard gets the address of the caller's data and edits it in place, which works because
    // DoModal returns before the reference can go away.
    windows.editTerminalServer = [](QWidget* parent, CServer* server, CTerminalServerData& data,
                                    const std::string& caption) {
        return CTermServWizard(server, &data, caption, parent).DoModal() == ID_WIZFINISH;
    };
    windows.editDisplayClient = [](QWidget* parent, CServer* server, CTSGroupData& data, const std::string& caption) {
        return CTSGroupWizard(server, &data, caption, parent).DoModal() == ID_WIZFINISH;
    };
    windows.editOverlay = [](QWidget* parent, CServer* server, CTSGroupData& data, int64_t overlayId,
                             const std::string& caption) {
        return COverlayPropWizard(server, &data, overlayId, caption, parent).DoModal() == ID_WIZFINISH;
    };
    windows.editCamera = [](QWidget* parent, CServer* server, CCameraPropertyTable& table, int kind,
                            const std::string& caption) {
        CCameraPropWizard wizard(caption, parent, kind);
        // The pages need the table and server before the sheet is shown.
        wizard.SetPropertyTable(server, &table);
        return wizard.DoModal() == ID_WIZFINISH;
    };
}
