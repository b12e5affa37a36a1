// Pictures of the display-client wizard's pages for a new RDP and a new camera client, and of
// the list dialog with three clients, for visual review under build/console/screenshots/; the
// golden dumps of the unit tests stay the assertions.
#include "Screenshot.h"
#include "TSGroupWizardFixture.h"
#include "TSGroups.h"

#include <QComboBox>

namespace {

using DisplayClientScreenshots = TSGroupWizardFixture;

TEST_F(DisplayClientScreenshots, ThePagesOfANewRdpAndCameraClient)
{
    // The last Next reaches the members page, which lists the terminal servers: none here.
    transport.Answer("SqlQuery", "0", -1);
    for (const int kind : {0, 2}) {
        Open(-1);
        Run([&] {
            Type(kind == 0 ? "Lobby" : "Door");
            Control<QComboBox>(IDC_TSGROUP_KIND)->setCurrentIndex(kind);
            for (int page = 0; page < 4; ++page) {
                SaveScreenshot(*sheet, QString("DisplayClientWizard-%1-%2").arg(kind == 0 ? "rdp" : "camera").arg(ShownPage()));
                if (kind == 2 && page == 1) break;
                Click(ID_WIZNEXT);
            }
            sheet->reject();
        });
    }
}

TEST_F(DisplayClientScreenshots, TheListWithThreeClients)
{
    CDataTable clients = DisplayClients();
    const int64_t row = clients.AddRows(1);
    clients.SetInt64(row, "Id", 3);
    clients.SetString(row, "Name", "Gate");
    transport.Answer("SqlQuery", "0");
    transport.Answer("SqlQuery", RowsReply(clients));
    transport.Answer("SqlQuery", "0", -1);
    transport.Answer("SqlQueries", "0", -1);
    prompts.ExpectDialog("IDD_326", [](QDialog& dialog) {
        SaveScreenshot(dialog, "DisplayClients-326");
        return IDCANCEL;
    });
    CTSGroups groups(&server);
    groups.DoModal();
}

} // namespace
