#pragma once
// A server of the test's own, connected through a scripted transport.
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

// Scripts a connect as root with cookie 3 on the factory's next transport and returns it.
inline CScriptedTransport& ConnectScripted(CScriptedTransportFactory& factory, CServer& server)
{
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0");
    transport.Answer("Version", "0 version=13");
    transport.Answer("Events", "0 cookie=3");
    transport.Answer("GetComUserName", "0 username=\"root\"");
    transport.Answer("Unadvise", "0", -1);
    EXPECT_EQ(server.Connect("root", "secret"), S_OK);
    transport.ClearCalls();
    return transport;
}
