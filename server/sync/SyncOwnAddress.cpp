/*
 * Finds the local IPv4 address used toward a peer: a configured address wins, otherwise the
 * kernel's routing names one.
 */
#include "SyncOwnAddress.h"

#include "SyncSettings.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::string SyncOwnAddressToward(const std::string& peer)
{
    if (std::string bound = GetSyncLocalAddress(); !bound.empty()) return bound;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(GetSyncPeerPort());
    // A host name ends here with an empty result, as only dotted IPv4 is parsed.
    if (inet_pton(AF_INET, peer.c_str(), &remote.sin_addr) != 1) return {};
    // A datagram socket's connect only picks the route: nothing is sent.
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0 || connect(fd.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return {};
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // The connect bound the socket to a local address, which is read back here.
    if (getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return text;
}
