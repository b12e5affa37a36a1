/*
 * Decides whether a received datagram becomes a transfer. The socket comes first, on port 0 so
 * that the system picks one, because a refusal is sent from it too; an invalid descriptor means
 * refused or not opened.
 */
#include "TftpRequest.h"

CUniqueFd OpenTftpTransfer(const TftpDatagram& datagram, const std::string& bindAddress,
                           const TftpRequestLimits& limits, TftpRequestFields& fields)
{
    CUniqueFd socket = OpenTftpSocket(bindAddress, 0);
    if (socket.Get() < 0) return socket;
    const std::vector<uint8_t>& bytes = datagram.bytes;
    const char* refusal = nullptr;
    if (TftpOpcodeOf(bytes.data(), bytes.size()) != TFTP_RRQ)
        refusal = "Server Only Supports Reads!";
    else if (!ParseTftpRequest(bytes.data(), bytes.size(), limits, fields))
        refusal = "Illegal TFTP operation";
    if (refusal) {
        SendTftpError(socket.Get(), 4, refusal, datagram.peer);
        socket.Reset();
    }
    return socket;
}
