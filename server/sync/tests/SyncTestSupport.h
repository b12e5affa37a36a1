#pragma once
// Loopback pairs for the link tests: the server's socket on one end, the scripted peer on the other.
#include "SyncPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>
#include <string>

// A connected TCP pair on 127.0.0.1: the client's descriptor and the peer on the accepted end.
struct LoopbackPair
{
    int client = -1;
    std::unique_ptr<syncpeer::CSyncPeer> peer;
};

inline LoopbackPair MakeLoopbackPair(int clientSendBuffer = 0)
{
    syncpeer::CPeerListener listener;
    LoopbackPair pair;
    pair.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (clientSendBuffer > 0) setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, &clientSendBuffer, sizeof clientSendBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.Port());
    if (connect(pair.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
    pair.peer = std::make_unique<syncpeer::CSyncPeer>(listener.Accept());
    return pair;
}
