// Pictures of the overlay layout page (a 2x2 grid and a custom layout), its two dialogs, the
// cameras page and the Overlay Options dialog, for visual review under
// build/console/screenshots/; the golden dumps of the unit tests stay the assertions.
#include "DialogButtons.h"
#include "OverlayFixture.h"
#include "Screenshot.h"
#include "TSGroupWizardCameras.h"

#include <QCheckBox>

namespace {

using OverlayScreenshots = OverlayFixture;

TEST_F(OverlayScreenshots, TheLayoutPageInBothModesWithItsDialogs)
{
    OpenOn(kLayoutPage, Quadrants());
    Run([&] {
        SaveScreenshot(*sheet, "OverlayLayout-671-2x2");
        Click(IDCANCEL);
    });
    OpenOn(kLayoutPage, {{"Gate", "YES", "0", "0", "640", "480"},
                         {"Yard", "YES", "640", "0", "640", "480"},
                         {"Dock", "YES", "320", "480", "640", "544"}},
           "CAMERA", 1280, 1024);
    Run([&] {
        SaveScreenshot(*sheet, "OverlayLayout-671-custom");
        prompts.ExpectDialog("IDD_673", [](QDialog& dialog) {
            DialogItem<QLineEdit>(dialog, IDC_OVERLAY_NAME)->setText("Lobby");
            SaveScreenshot(dialog, "CustomOverlay-673");
            return IDCANCEL;
        });
        Click(IDC_OVERLAY_ADD);
        prompts.ExpectDialog("IDD_711", [](QDialog& dialog) {
            SaveScreenshot(dialog, "EditOverlays-711");
            return IDCANCEL;
        });
        Click(IDC_OVERLAY_REMOVE);
        Click(IDCANCEL);
    });
}

TEST_F(OverlayScreenshots, TheCamerasPageAndTheOptionsDialog)
{
    std::vector<StoredOverlay> overlays = Quadrants();
    overlays[1].cameras = "2;4";
    OpenOn(kCamerasPage, overlays);
    Run([&] {
        Click(ID_WIZNEXT);
        SaveScreenshot(*sheet, "OverlayCameras-672");
        prompts.ExpectDialog("IDD_674", [](QDialog& dialog) {
            SaveScreenshot(dialog, "OverlayOptions-674");
            return IDCANCEL;
        });
        Click(IDC_OVERLAY_OPTIONS);
        Click(IDCANCEL);
    });
}

} // namespace
