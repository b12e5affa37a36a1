#pragma once
// A server connected through a scripted transport, its connect calls answered and forgotten, on
// the manual clock and with scripted prompts.
#include "ManualClock.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

class ScriptedServerTest : public ::testing::Test
{
protected:
    CManualClock clock;
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport* transport = &ConnectScripted(server, factory, 3);
};
