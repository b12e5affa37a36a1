#pragma once
// The steps of a transfer before its first block: the OACK until the peer answers it, and the waits
// for a count of the firmware lock with the OACK again as a keep-alive.
#include "TftpFile.h"
#include "TftpSocket.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CTftpServer;
class CTftpTransferTicket;

// Sends the packet (unless it has just been sent) and waits for an ACK from the peer, sending it
// again after each wait of waitMs without one, sends times in all. The ACK's number; nothing when
// the peer stayed silent, sent an ERROR, a send or receive failed, or the server stops. The ACK
// counts as the ticket's first.
std::optional<uint16_t> SendUntilAnswered(CTftpServer& server, int fd, const std::vector<uint8_t>& packet,
                                          const sockaddr_in& peer, int sends, int waitMs, bool sent,
                                          CTftpTransferTicket& ticket);

// Runs fetch until it gives anything but LockBusy, at most the server's number of lock waits; after
// each busy wait but the last the keep-alive (when not empty) goes to the peer. LockBusy when every
// wait was busy, a keep-alive could not be sent, or the server stops.
TftpFetch RetryWhileLockBusy(CTftpServer& server, int fd, const sockaddr_in& peer,
                             const std::vector<uint8_t>& keepAlive, const std::function<TftpFetch()>& fetch);

// Holds the file for its data in the turn of the ticket's address, waiting for the lock as
// RetryWhileLockBusy does. A firmware part the loaded image lacks (or no image) is answered and
// logged here. Ready, LockBusy, Replaced (the file was released and the image is another now), or
// FirmwareNotLoaded once answered.
TftpFetch HoldForSending(CTftpServer& server, int fd, const sockaddr_in& peer, const std::vector<uint8_t>& keepAlive,
                         CTftpFile& file, const CTftpTransferTicket& ticket);

// Answers "Firmware not ready." and logs the terminal that asked.
void ReportFirmwareNotReady(CTftpServer& server, int fd, const sockaddr_in& peer);
