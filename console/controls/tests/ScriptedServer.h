#pragma once
// A server connected through a scripted transport, its connect calls answered and forgotten, on
// the manual clock and with scripted prompts.
#include "ManualClock.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

inline CScriptedTransport& ConnectScripted(CScriptedTransportFactory& factory, CServer& server)
{
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open(\"" + server.GetName() + "\")", "0");
    transport.Answer("Logon(\"admin\", \"***\")", "0");
    transport.Answer("Version", "0 version=13");
    transport.Answer("Events", "0 cookie=3");
    transport.Answer("GetComUserName", "0 username=\"admin\"");
    transport.Answer("Unadvise", "0", -1);
    EXPECT_EQ(server.Connect("admin", "secret"), S_OK);
    transport.ClearCalls();
    return transport;
}

class ScriptedServerTest : public ::testing::Test
{
protected:
    CManualClock clock;
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport* transport = &ConnectScripted(factory, server);
};
