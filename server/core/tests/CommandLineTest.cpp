/*
 * Checks how ParseCommandLine turns an argument list into a service switch, paths and an error
 * text, without starting anything.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase
{
    std::vector<std::string> args;
    ServiceSwitch action;
    std::string configPath;
};

TEST(CommandLine, ASwitchIsOneWholeArgumentInAnyCase)
{
    // The first known switch wins, so "-UnregServer" beats a later "-Service", while the unknown
    // "-Servicex" is passed over without an error. "--config" takes the next argument whatever it
    // looks like, which makes "-Service" a path in the eighth case.
    const std::vector<SwitchCase> cases = {
        {{}, ServiceSwitch::None, ""},
        {{"-service"}, ServiceSwitch::Service, ""},
        {{"/SERVICE"}, ServiceSwitch::Service, ""},
        {{"-Servicex"}, ServiceSwitch::None, ""},
        {{"--Service"}, ServiceSwitch::None, ""},
        {{"Service"}, ServiceSwitch::None, ""},
        {{"--config", "F", "-Service"}, ServiceSwitch::Service, "F"},
        {{"--config", "-Service"}, ServiceSwitch::None, "-Service"},
        {{"-Servicex", "/regserver"}, ServiceSwitch::RegServer, ""},
        {{"-UnregServer", "-Service"}, ServiceSwitch::UnregServer, ""},
        {{"/Register"}, ServiceSwitch::Register, ""},
    };
    for (const SwitchCase& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_TRUE(line.error.empty()) << testing::PrintToString(c.args);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args);
        EXPECT_EQ(line.configPath, c.configPath) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, APathOptionWithoutItsPathIsAnError)
{
    // "--config" comes last here, so there is no argument left to be its path.
    EXPECT_FALSE(ParseCommandLine({"-Service", "--config"}).error.empty());
    EXPECT_FALSE(ParseCommandLine({"--unit-dir"}).error.empty());
    EXPECT_EQ(ParseCommandLine({"--unit-dir", "/tmp/u"}).unitDir, "/tmp/u");
    // Without the option the default path applies.
    EXPECT_EQ(ParseCommandLine({}).unitDir, "/etc/systemd/system");
    EXPECT_EQ(ParseCommandLine({"--prefix", "/tmp/s"}).systemPrefix, "/tmp/s");
    EXPECT_EQ(ParseCommandLine({}).systemPrefix, "/");
    // An empty prefix counts as a missing one and does not fall back to "/".
    EXPECT_FALSE(ParseCommandLine({"--prefix", ""}).error.empty());
}

}  // namespace
