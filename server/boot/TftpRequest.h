#pragma once
// What a listener hands to a transfer thread: the datagram, and a copy of the settings it needs.
#include "TftpPacket.h"
#include "TftpSettings.h"
#include "TftpSocket.h"

#include <cstdint>
#include <string>

// A request to the unicast server.
struct tftp_t_nonmc
{
    TftpDatagram datagram;
    std::string baseDirectory;
    // The transfer's socket binds the listener's address.
    std::string bindAddress;
    uint32_t maxFirmwarePacketSize = 1432;
};

// A request to the multicast-capable server, with the settings as they were when it came.
struct TftpRequest
{
    TftpDatagram datagram;
    TftpSettingsValues settings;
    std::string bindAddress;
};

// The transfer's socket for a well-formed read request, whose fields are filled; anything else is
// answered with ERROR 4 and gets no socket.
CUniqueFd OpenTftpTransfer(const TftpDatagram& datagram, const std::string& bindAddress,
                           const TftpRequestLimits& limits, TftpRequestFields& fields);
