// Pictures of the server configuration wizard's ten pages, the management-server list wizard
// with its entry dialog (213) and the DNS wizard with its address dialog (210), for visual review.
#include "AddressField.h"
#include "AdminIds.h"
#include "BVConfigFixture.h"
#include "BrevaneWizard.h"
#include "DNSConfiguration.h"
#include "DNSWizard.h"
#include "DialogButtons.h"
#include "IPAddressCtrl.h"
#include "Screenshot.h"

namespace {

using AdminWizardScreenshots = BVConfigFixture;

TEST_F(AdminWizardScreenshots, TheTenSettingsPages)
{
    AnswerSettings({{"TerminalConfigEvent", "EMAIL;MESSAGE"}, {"BrevaneStartStopEvent", "EMAIL"},
                    {"SMTPServer", "mail.plant.local"}, {"EmailAddresses", "ops@plant.local;night@plant.local"},
                    {"MessageTerminals", "20;21"}, {"UnknownPassword", "gate"}});
    // The lambda drives the wizard while it is open and must end it with reject, as nothing clicks
    // Finish.
    Run([&] {
        // The picture is taken before the step, so ten pages need nine steps: page 9, the last, is
        // saved and Next is skipped.
        for (int page = 0; page < 10; ++page) {
            if (ShownPageOf(*sheet) == IDD_BVCONFIG_MULTICAST) ClickControl(IDC_MULTICAST_ADVANCED);
            // The file name uses the id of the page on screen rather than the loop index, so a
            // picture keeps its name if the pages change order.
            SaveScreenshot(*sheet, QString("ServerConfigWizard-%1").arg(ShownPageOf(*sheet)));
            if (ShownPageOf(*sheet) == IDD_BVCONFIG_RECIPIENTS) {
                // The handler is queued before the click that opens the dialog. It returns
                // IDCANCEL, so the address typed for the picture is not confirmed.
                prompts.ExpectDialog("IDD_349", [](QDialog& dialog) {
                    DialogItem<QLineEdit>(dialog, IDC_EMAIL_ADDRESS)->setText("maintenance.night-shift@plant.local");
                    SaveScreenshot(dialog, "ServerConfigWizard-349");
                    return IDCANCEL;
                });
                ClickControl(IDC_EMAIL_ADD);
            }
            if (page < 9) Next();
        }
        sheet->reject();
    });
}

TEST_F(AdminWizardScreenshots, TheListWizardAndItsEntryDialog)
{
    // The first round, with the flag off, takes all the pictures. The second only saves the third
    // page, under the id of whichever page that setting leads to.
    for (bool autoSync : {false, true}) {
        AnswerList(BrevaneRows({{"1", "plant-a", "10.20.0.5"}, {"2", "plant-b", "10.20.0.6"}, {"3", "lab", "10.30.0.9"}}),
                   false, autoSync ? 1 : 0);
        CBrevaneConfiguration list(&server);
        // The wizard holds a pointer to the list, so the list is declared first and destroyed
        // last.
        CBrevaneWizard wizard(&server, &list, "Corviskline Server List", nullptr);
        RunSheet(prompts, wizard, [&] {
            if (!autoSync) SaveScreenshot(wizard, "BrevaneListWizard-211");
            ClickButton(wizard, ID_WIZNEXT);
            if (!autoSync) SaveScreenshot(wizard, "BrevaneListWizard-656");
            ClickButton(wizard, ID_WIZNEXT);
            SaveScreenshot(wizard, QString("BrevaneListWizard-%1").arg(ShownPageOf(wizard)));
            if (!autoSync) {
                // Only the first round opens the entry dialog, so only that round may queue a
                // handler for it.
                prompts.ExpectDialog("IDD_213", [](QDialog& dialog) {
                    DialogItem<QLineEdit>(dialog, IDC_SERVER_NAME)->setText("plant-c");
                    ShowAddress(*DialogItem<CIPAddressCtrl>(dialog, IDC_SERVER_ADDRESS), "192.168.100.254");
                    SaveScreenshot(dialog, "BrevaneListWizard-213");
                    return IDCANCEL;
                });
                QTest::mouseClick(wizard.GetActivePage()->Item<QPushButton>(IDC_BREVANE_ADD), Qt::LeftButton);
            }
            wizard.reject();
        });
    }
}

TEST_F(AdminWizardScreenshots, TheDNSWizardAndItsAddressDialog)
{
    // Drops the answers the fixture has already scripted, so that the replies below are the ones
    // this wizard gets.
    transport.ForgetAllAnswers();
    transport.Answer("Unadvise", "0", -1);
    // Both name servers travel in one field, separated by a semicolon, while the two domains have
    // fields of their own.
    transport.AnswerContaining("SqlQuery", "FROM BrevaneConfig",
                               RowsReply(Table({"NameServer", "NameServerDomain", "SearchDomain"},
                                               {{"10.20.0.53;10.20.0.54", "plant.local", "lab.plant.local"}})),
                               -1);
    CDNSConfiguration dns(&server);
    CDNSWizard wizard(&server, &dns, "DNS Configuration", nullptr);
    RunSheet(prompts, wizard, [&] {
        SaveScreenshot(wizard, "DNSWizard-201");
        ClickButton(wizard, ID_WIZNEXT);
        SaveScreenshot(wizard, "DNSWizard-202");
        // Queued before the click on Add; the cancel answer leaves the sample address unconfirmed.
        prompts.ExpectDialog("IDD_210", [](QDialog& dialog) {
            ShowAddress(*DialogItem<CIPAddressCtrl>(dialog, IDC_DNS_ADDRESS), "192.168.100.254");
            SaveScreenshot(dialog, "DNSWizard-210");
            return IDCANCEL;
        });
        QTest::mouseClick(wizard.GetActivePage()->Item<QPushButton>(IDC_DNS_ADD), Qt::LeftButton);
        // Ends the run without Finish, once the dialog's picture is taken.
        wizard.reject();
    });
}

} // namespace
