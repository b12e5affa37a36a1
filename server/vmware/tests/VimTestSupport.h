#pragma once
// A logged-in client against a fresh test vCenter, with settings that trust its certificate.
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"
#include "VcsimProcess.h"
#include "VimPorts.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class VimSimulatorTest : public ::testing::Test
{
protected:
    explicit VimSimulatorTest(int machines = 2) : m_sim(m_scratch.File("vcsim"), machines) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Ready());
        UseSettings("");
    }
    void UseSettings(const std::string& extra)
    {
        m_settings.reset();
        m_settings = std::make_unique<CTempSettings>("VCenterCAFile=" + m_sim.Certificate() + SimulatorTimeouts() + "\n" + extra);
    }
    std::unique_ptr<IVimServer> Login()
    {
        std::unique_ptr<IVimServer> server = CreateVimServer();
        EXPECT_TRUE(server);
        if (server) {
            EXPECT_GT(server->Connect(m_sim.Address(), "vcuser", "vcpass"), 0) << server->GetLastErrorText();
        }
        return server;
    }

    CScratchDir m_scratch;
    CVcsimProcess m_sim;
    std::unique_ptr<CTempSettings> m_settings;
};
