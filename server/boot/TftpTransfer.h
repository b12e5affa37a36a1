#pragma once
// One request to the multicast-capable server: the block size bounded by the serving adapter,
// boot status, and either a unicast transfer or a share in a multicast stream of the same file
// through the same server address.
#include "TftpRequest.h"

class CTftpServer;
class CTftpFile;
class CTftpTransferTicket;
struct TftpSession;

void TftpTransferThread(CTftpServer& server, TftpRequest request, CTftpTransferTicket& ticket);

enum class TftpTransferResult
{
    Success,
    Failure,
    // The server stops: nothing is recorded.
    Stopped,
};

// Sends the file to the peer, or drives the session's stream from its masters' ACKs. session is
// the caller's own session (multicast only); it is set to null once the session is gone. A
// firmware part is held from just before its first block; keepAlive goes out while the lock is busy.
TftpTransferResult TransferTftpBlocks(CTftpServer& server, int fd, const sockaddr_in& peer, CTftpFile& file,
                                      int blockSize, bool multicast, const TftpRequest& request,
                                      TftpSession*& session, CTftpTransferTicket& ticket,
                                      const std::vector<uint8_t>& keepAlive);
