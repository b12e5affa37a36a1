#pragma once
// Connects a server through the factory's next scripted transport, which then answers only what
// the test scripts; calls of the connect itself are cleared.
#include "ScriptedTransport.h"

class CServer;

CScriptedTransport& ConnectScripted(CServer& server, CScriptedTransportFactory& factory, int32_t cookie = 7);
