/*
 * Checks the wizard's video page: how the lists for resolution, colour depth and refresh rate
 * follow each other, and how the chosen mode is written back as one text. Open prepares the
 * configuration and the sheet, the steps change the lists or leave the page, and the tests compare
 * Lists, the stored VideoMode and the message boxes. A box has to be announced with ExpectBox
 * before the action that opens it, because it is answered while that action is still running.
 */
#include "PagesFixture.h"

#include "TermPropWizardVideo.h"

namespace {

struct VideoPageTest : PagesFixture
{
    VideoPageTest()
    {
        AnswerVideo();
        AnswerAlways("SELECT count() as count FROM Modules", Rows({"count:3"}, {{"0"}}));
    }
    // The video page of a terminal with the values given.
    void Open(const std::string& model, const std::string& mode, const std::map<std::string, std::string>& inherited = {})
    {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", model}});
        // VideoMode is not among DefaultAttributes, so MakeConfig would ignore it in its changes;
        // it needs a row of its own.
        AddAttributes({{"VideoMode", mode}}, inherited);
        MakeSheet();
    }
    // The three texts in the order resolution, depth, rate, each closed by a semicolon, as in
    // "800x600;64K Colors;60Hz;". A list that cannot be changed has "(disabled)" after its text.
    std::string Lists() const
    {
        std::string text;
        for (int id : {IDC_RESOLUTION, IDC_COLOR_DEPTH, IDC_REFRESH_RATE}) {
            auto* combo = Control<QComboBox>(id);
            text += combo->currentText().toStdString() + (combo->isEnabled() ? "" : "(disabled)") + ";";
        }
        return text;
    }
};

TEST_F(VideoPageTest, TheListsShowEachTextOnceInSizeOrderAndStoreTheChosenMode)
{
    // The stored text differs from the mode list's "1024x768 75Hz 64K Colors" in letter case only.
    Open("RK-40-100", "1024x768 75hz 64K colors");
    Run([&] {
        Show(IDD_VIDEO);
        ExpectGolden("wizards/terminal", "VideoPage.txt", DumpPage());
        // A new resolution keeps the depth where it exists, else the first.
        Choose(IDC_RESOLUTION, "800x600");
        // 800x600 has a 64K Colors row, so the depth stays, but its rows offer no rate other than
        // 60Hz.
        EXPECT_EQ(Lists(), "800x600;64K Colors;60Hz;");
        Choose(IDC_RESOLUTION, "1280x1024");
        // The one mode at this size is 16M Colors at 60Hz, so 64K Colors gives way.
        EXPECT_EQ(Lists(), "1280x1024;16M Colors;60Hz;");
        Choose(IDC_RESOLUTION, "1024x768");
        // 16M Colors exists here too and is kept; the 64K Colors shown at the start does not come
        // back.
        EXPECT_EQ(Lists(), "1024x768;16M Colors;60Hz;");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_MODULES);
        // The stored text puts the rate between size and depth, unlike the order of the lists.
        EXPECT_EQ(Value("VideoMode"), "1024x768 60Hz 16M Colors");
        sheet->reject();
    });
}

TEST_F(VideoPageTest, AnInheritedModeTheModelLacksWarnsThenShowsTheClosestOrTheFirst)
{
    for (const int version : {9, 8}) {
        // With version 9 the server is asked for the closest mode, with 8 it is not, and the page
        // then falls back to the first row of the sorted list, 800x600 with 256 Colors.
        server.Version = version;
        Open("RK-40-100", "1024x768 60Hz 64K Colors", {{"VideoMode", "1920x1080 60Hz 16M Colors"}});
        Run([&] {
            prompts.ExpectBox("Group Video Mode is not Compatible with this Terminal Model", IDOK);
            Show(IDD_VIDEO);
            EXPECT_EQ(Lists(), version == 9 ? "1280x1024(disabled);16M Colors(disabled);60Hz(disabled);"
                                            : "800x600(disabled);256 Colors(disabled);60Hz(disabled);");
            EXPECT_EQ(Control<QComboBox>(IDC_RESOLUTION)->count(), 3) << "the closest mode's row adds no entry";
            Click(ID_WIZNEXT);
            EXPECT_EQ(config->GetOwnValue("VideoMode"), "1024x768 60Hz 64K Colors") << "an inherited value is not written";
            sheet->reject();
        });
        // The lists alone would not show where the mode came from, so the calls that name the
        // procedure are counted as well.
        int asked = 0;
        for (const std::string& call : transport.Calls()) asked += call.find("ChooseClosestVideoMode") != std::string::npos;
        EXPECT_EQ(asked, version == 9 ? 1 : 0) << version;
        transport.ClearCalls();
    }
}

TEST_F(VideoPageTest, AnOwnModeTheModelLacksIsResetToTheClosest)
{
    Open("RK-40-100", "1920x1080 60Hz 16M Colors");
    Run([&] {
        prompts.ExpectBox("Video Mode is invalid for this Terminal Model. Resetting to default", IDOK);
        Show(IDD_VIDEO);
        // The mode is the terminal's own, so the lists stay enabled, while the inherited one in
        // the test above disables them.
        EXPECT_EQ(Lists(), "1280x1024;16M Colors;60Hz;");
        sheet->reject();
    });
}

TEST_F(VideoPageTest, PersonalComputerHasNoRefreshRateAndGoesToTheRedirectPage)
{
    Open("PersonalComputer", "1024x768 16M Colors");
    Run([&] {
        Show(IDD_VIDEO);
        EXPECT_TRUE(Control<QComboBox>(IDC_REFRESH_RATE)->isHidden());
        EXPECT_TRUE(Control<QLabel>(IDC_REFRESH_LABEL)->isHidden());
        Choose(IDC_COLOR_DEPTH, "64K Colors");
        // This direct call returns the next page's id and also writes the mode, which has no rate
        // in its text for this model.
        EXPECT_EQ(sheet->GetActivePage()->OnWizardNext(), IDD_REDIRECT);
        EXPECT_EQ(Value("VideoMode"), "1024x768 64K Colors");
        sheet->reject();
    });
}

TEST_F(VideoPageTest, AnInvalidCombinationWarnsAndWritesNothing)
{
    Open("TX-1", "640x480 60Hz 256 Colors");
    Run([&] {
        Show(IDD_VIDEO);
        // A refresh rate the mode list does not hold for this combination.
        Control<QComboBox>(IDC_REFRESH_RATE)->addItem("85Hz");
        Control<QComboBox>(IDC_REFRESH_RATE)->setCurrentText("85Hz");
        prompts.ExpectBox("This is not a valid video mode", IDOK);
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_LOGIN) << "the move happens anyway";
        // The refused combination is dropped and the earlier mode stays, although the page is
        // left.
        EXPECT_EQ(Value("VideoMode"), "640x480 60Hz 256 Colors");
        // A box is recorded as its title and its text with a bar between them.
        EXPECT_EQ(prompts.Boxes().back(), "Invalid Video Mode|This is not a valid video mode");
        sheet->reject();
    });
}

TEST_F(VideoPageTest, AWizardEndedWhileItsFinishWarnsSavesNothing)
{
    Open("TX-1", "640x480 60Hz 256 Colors");
    const int result = Run([&] {
        Show(IDD_VIDEO);
        Control<QComboBox>(IDC_REFRESH_RATE)->addItem("85Hz");
        Control<QComboBox>(IDC_REFRESH_RATE)->setCurrentText("85Hz");
        // Cleared after Show, so that statements sent while the page opened do not count and the
        // list holds only what Finish sends.
        transport.ClearCalls();
        // Its owner ends it while the warning is open (another console took the MAC).
        prompts.ExpectBox("This is not a valid video mode", IDOK, [&] { sheet->EndDialog(0); });
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, 0);
    // An empty list shows that Finish did not go on to save after the box had closed on an ended
    // sheet.
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{});
}

}  // namespace
