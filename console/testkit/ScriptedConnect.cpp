/*
 * Scripts the replies a connect needs before making it, then hands back the transport for the test
 * to script further.
 */
#include "ScriptedConnect.h"

#include "Server.h"

#include <gtest/gtest.h>

CScriptedTransport& ConnectScripted(CServer& server, CScriptedTransportFactory& factory, int32_t cookie)
{
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0");
    transport.Answer("Version", "0 version=13");
    transport.Answer("Events", "0 cookie=" + std::to_string(cookie));
    transport.Answer("GetComUserName", "0 username=\"PLANT\\\\admin\"");
    // A count of -1 is not used up, so later calls need no new answer.
    transport.Answer("Unadvise", "0", -1);
    EXPECT_EQ(server.Connect("admin", "secret"), S_OK);
    transport.ClearCalls();
    return transport;
}
