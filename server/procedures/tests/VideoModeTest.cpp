#include "ProceduresFixture.h"

namespace {

// Capability rows of one model: a row that is no mode, then the modes in order.
CDataTable Modes(const std::vector<std::string>& modes, const char* attribute = "VIDEO")
{
    Lines lines{"Model|Attribute|V1", "RK|MAX_MONITORS|2"};
    for (const std::string& mode : modes) lines.push_back(std::string("RK|") + attribute + "|" + mode);
    return TextTable(lines);
}

TEST(VideoModeTest, ClosestModeNarrowsBySizeDepthAndRefresh)
{
    const std::string k800 = "800x600 60Hz 16M Colors";
    const std::string k1024 = "1024x768 60Hz 16M Colors";
    const std::string k1024at75 = "1024x768 75Hz 16M Colors";
    const std::string k1024x600 = "1024x600 60Hz 16M Colors";
    const std::string k1280 = "1280x1024 60Hz 16M Colors";
    const struct
    {
        std::vector<std::string> modes;
        std::string request;
        std::string expected;
    } cases[] = {
        {{k800, k1024}, k800, k800},                                         // exact
        {{k1024, k1024x600, k800}, "1280x1024 75Hz 16M Colors", k1024},     // widest narrower width, any height
        {{k1024, k1024x600, k800}, "FullScreen 60Hz 16M Colors", k1024},     // the widest mode
        {{k1024, k1280}, k800, k1280},                                      // nothing narrower: the last mode
        {{k1024, k800}, "1024x768 60Hz 64K Colors", k800},                   // only deeper modes: the last mode
        {{"1024x768 60Hz 256 Colors", "1024x768 60Hz 64K Colors", k800}, k1024, "1024x768 60Hz 64K Colors"},
        {{k1024, k1024at75, k800}, "1024x768 85Hz 16M Colors", k1024at75},  // the fastest rate not above
        {{k1024, k1024at75, k800}, "1024x768 50Hz 16M Colors", k800},        // every rate above: the last mode
        {{k1024, "1024x768 16M Colors", k800}, "1024x768 16M Colors", "1024x768 16M Colors"},
        {{k1024, k800}, "1024x768 16M Colors", k800},                        // no "Hz" asks for rate 0
        {{k800, k1024, k1024at75}, "Default 60Hz 16M Colors", k1024},        // sized like the last mode
        {{k1024, k800}, "1024x768", k800},                                   // rate 0: the last mode
        {{}, k800, ""},
    };
    CStoredProcedures procedures;
    for (const auto& c : cases)
        EXPECT_EQ(procedures.ChooseClosestVideoMode(c.request, Modes(c.modes)), c.expected) << c.request;
    EXPECT_EQ(procedures.ChooseClosestVideoMode(k1024, Modes({k800, k1024}, "Video")), k1024);
    EXPECT_EQ(procedures.ChooseClosestVideoMode("", Modes({k1024, k800})), k800);
}

class VideoModeProcedureTest : public ProceduresFixture
{
};

TEST_F(VideoModeProcedureTest, ModelSelectsTheCapabilityRows)
{
    Sql("INSERT INTO TerminalCapabilities (Model, Attribute, V1) VALUES"
        " ('A', 'VIDEO', '800x600 60Hz 16M Colors'), ('B', 'VIDEO', '1280x1024 60Hz 16M Colors'),"
        " ('C', 'AUDIO', 'YES')");
    const auto choose = [&](const std::string& model, const Account& caller = kReader) {
        const Lines answer =
            Dump(RunAs(caller, "ChooseClosestVideoMode", TextTable({"Mode|Model", "1280x1024 60Hz 16M Colors|" + model})));
        EXPECT_EQ(answer.size(), 2u);
        return answer.back();
    };
    EXPECT_EQ(choose("A"), "800x600 60Hz 16M Colors");
    EXPECT_EQ(choose("GROUP"), "1280x1024 60Hz 16M Colors");
    EXPECT_EQ(choose(""), "1280x1024 60Hz 16M Colors");
    EXPECT_EQ(choose("group"), "");
    EXPECT_EQ(choose("C"), "");
    EXPECT_EQ(choose("A", kNobody), "1280x1024 60Hz 16M Colors");
}

}  // namespace
