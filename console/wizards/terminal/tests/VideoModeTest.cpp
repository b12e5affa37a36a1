/*
 * Checks the list of video modes apart from the wizard's pages: the order of its rows, the
 * comparison and parsing of mode texts, and the look-ups by text or by parts. Loaded fills a list
 * from the scripted server replies, and Modes turns it into lines that can be compared as one
 * text. The last test takes passwords to their scrambled form and back.
 */
#include "PagesFixture.h"

#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"
#include "VideoMode.h"

namespace {

struct VideoModeTest : PagesFixture
{
    CVideoMode Loaded(const std::string& model, int drop8Bit = 0)
    {
        AnswerVideo();
        CVideoMode modes;
        // Server, model and the 8-bit switch are set before Load, since they decide which rows it
        // brings.
        modes.SetServer(&server);
        modes.m_strModel = model;
        modes.m_nDrop8Bit = drop8Bit;
        modes.Load();
        return modes;
    }
    // A line is mode, rate and monitors, as in "1024x768 75Hz 64K Colors|75Hz|1". The rate is
    // empty for PersonalComputer.
    static std::string Modes(const CVideoMode& modes)
    {
        std::string text;
        for (int64_t row = 0; row < modes.GetRowCount(); ++row)
            text += modes.GetMode(row) + "|" + modes.GetRefreshRate(row) + "|" + modes.GetString(row, "Monitors") + "\n";
        return text;
    }
};

TEST_F(VideoModeTest, ModesRunFromTheSmallestSizeThenDepthThenRefreshRate)
{
    // Depth outranks the rate: 64K Colors at 75Hz comes before 16M Colors at 60Hz. The same mode
    // can fill two rows that differ only in Monitors.
    EXPECT_EQ(Modes(Loaded("RK-40-100")), "800x600 60Hz 256 Colors|60Hz|1\n"
                                           "800x600 60Hz 64K Colors|60Hz|1\n"
                                           "1024x768 60Hz 64K Colors|60Hz|1\n"
                                           "1024x768 60Hz 64K Colors|60Hz|2\n"
                                           "1024x768 75Hz 64K Colors|75Hz|1\n"
                                           "1024x768 60Hz 16M Colors|60Hz|1\n"
                                           "1280x1024 60Hz 16M Colors|60Hz|1\n");
    EXPECT_EQ(Modes(Loaded("RK-40-100", 1)).find("256 Colors"), std::string::npos) << "8-bit rows dropped";
    EXPECT_EQ(Modes(Loaded("PersonalComputer")), "800x600 64K Colors||1\n1024x768 64K Colors||1\n1024x768 16M Colors||1\n");
    EXPECT_EQ(Loaded("GROUP").GetRowCount(), 9) << "every model's rows";
}

TEST_F(VideoModeTest, ComparisonsAndLookUps)
{
    // Width counts first, then height, depth and rate. FullScreen is read as 999999 wide and so
    // beats 9999x9999, two texts without a size are equal, and a width too large for 32 bits still
    // ranks above 1.
    struct Case
    {
        const char* first;
        const char* second;
        int sign;
    } cases[] = {{"800x600 60Hz 64K Colors", "1024x768 60Hz 64K Colors", -1},
                 {"1024x600 60Hz 64K Colors", "1024x768 60Hz 64K Colors", -1},
                 {"1024x768 60Hz 16M Colors", "1024x768 75Hz 64K Colors", 1},
                 {"1024x768 75Hz 64K Colors", "1024x768 60Hz 64K Colors", 1},
                 {"FullScreen 64K Colors", "9999x9999 64K Colors", 1},
                 {"junk", "", 0},
                 {"99999999999x1 64K Colors", "1x1 64K Colors", 1}};
    for (const Case& c : cases) {
        const int result = CVideoMode::CompareModes(c.first, c.second);
        // Reduces the result to -1, 0 or 1, as only its sign is compared.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " / " << c.second;
    }
    const CVideoMode modes = Loaded("RK-40-100");
    // Rows 2 and 3 hold this mode for one and for two monitors, and the first of them is returned.
    EXPECT_EQ(modes.FindMode("1024X768 60hz 64k colors"), 2) << "found without regard to case";
    EXPECT_EQ(modes.FindMode("640x480 60Hz 256 Colors"), -1);
    EXPECT_EQ(modes.FindModeRow("1024x768", "64K Colors", "75Hz"), 4);
    EXPECT_EQ(modes.FindModeRow("1024x768", "64K Colors", "85Hz"), -1);
    const CVideoMode pc = Loaded("PersonalComputer");
    EXPECT_EQ(pc.FindModeRow("1024x768", "16M Colors", "75Hz"), 2) << "no refresh rate for PersonalComputer";
    // Both start at 1, so a 0 read afterwards has to come from ParseSize.
    unsigned width = 1, height = 1;
    CVideoMode::ParseSize("FullScreen 16M Colors", width, height);
    EXPECT_EQ(width, 999999u);
    CVideoMode::ParseSize("-5x-7 16M Colors", width, height);
    EXPECT_EQ(width, 0u) << "a negative size is none";
}

TEST_F(VideoModeTest, ScrambledPasswordsDecodeAndHaveTheirLength)
{
    // The length is 2n + 6 for n characters, so 9 give 24 and 508 give 1022, but an empty password
    // stays empty.
    const struct
    {
        std::string plain;
        size_t length;
    } cases[] = {{"a", 8}, {"Secret 1!", 24}, {std::string(508, 'x'), 1022}, {"", 0}};
    for (const auto& c : cases) {
        const std::string scrambled = ScramblePassword(c.plain);
        EXPECT_EQ(scrambled.size(), c.length) << c.plain.size();
        EXPECT_EQ(scrambled.find_first_not_of("0123456789abcdef"), std::string::npos);
        CScrambledPassword reader;
        reader.SetScrambled(scrambled);
        EXPECT_EQ(reader.GetPlain(), c.plain);
    }
}

}  // namespace
