// The request parsers of both TFTP servers: the datagram a listener receives, with the limits of
// the unicast and of the multicast-capable server, and the block-size and name checks that follow.
// The same bytes then drive the table that admits the requests of each sender.
#include "FuzzCheck.h"
#include "TftpBlockSize.h"
#include "TftpFile.h"
#include "TftpPacket.h"
#include "TftpTransferTable.h"

#include <array>
#include <memory>
#include <string>

namespace {

// Each byte is one event from one of 16 senders (4 addresses with 4 ports each, the low 4 bits): a
// request (bits 4-5 of 0 or 1), the sender's first ACK (2) or the end of its transfer (3). The
// table's answers are checked against a count kept here.
void DriveTransferTable(const uint8_t* data, size_t size)
{
    constexpr int kMaxTransfers = 6, kMaxWaiting = 2;
    CTftpTransferTable table;
    std::array<std::unique_ptr<CTftpTransferTicket>, 16> tickets;
    std::array<bool, 16> answered{};
    uint64_t started = 0;
    const auto running = [&] {
        int count = 0;
        for (const auto& ticket : tickets) count += ticket != nullptr;
        return count;
    };
    const auto waiting = [&](int address) {
        int count = 0;
        for (size_t sender = size_t(address) * 4; sender < size_t(address) * 4 + 4; ++sender)
            count += tickets[sender] && !answered[sender];
        return count;
    };
    for (size_t i = 0; i < size; ++i) {
        const size_t sender = data[i] & 0x0f;
        const int address = int(sender >> 2);
        switch ((data[i] >> 4) & 3) {
        case 0:
        case 1: {
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = htonl(0x0a000001 + uint32_t(address));
            peer.sin_port = htons(uint16_t(40000 + (sender & 3)));
            using Admission = CTftpTransferTable::Admission;
            const Admission expected = tickets[sender]                  ? Admission::Repeated
                                       : running() >= kMaxTransfers      ? Admission::Full
                                       : waiting(address) >= kMaxWaiting ? Admission::AddressBusy
                                                                         : Admission::Started;
            std::unique_ptr<CTftpTransferTicket> ticket;
            FUZZ_CHECK(table.Begin(peer, kMaxTransfers, kMaxWaiting, ticket) == expected);
            FUZZ_CHECK((ticket != nullptr) == (expected == Admission::Started));
            if (ticket) {
                tickets[sender] = std::move(ticket);
                answered[sender] = false;
                ++started;
            }
            break;
        }
        case 2:
            if (tickets[sender]) {
                tickets[sender]->Answered();
                answered[sender] = true;
            }
            break;
        default:
            tickets[sender].reset();
            break;
        }
        FUZZ_CHECK(table.Running() == running());
    }
    FUZZ_CHECK(table.Started() == started);
    for (auto& ticket : tickets) ticket.reset();
    FUZZ_CHECK(table.Running() == 0);
    table.WaitUntilEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const TftpRequestLimits limits : {TftpRequestLimits{}, TftpRequestLimits{15, 55, 50}}) {
        TftpRequestFields fields;
        if (!ParseTftpRequest(data, size, limits, fields)) continue;
        FUZZ_CHECK(fields.mode.size() <= limits.mode);
        FUZZ_CHECK(fields.fileName.size() < size);
        size_t total = 2 + fields.fileName.size() + 1 + fields.mode.size() + 1;
        for (const auto& [name, value] : fields.options) {
            FUZZ_CHECK(name.size() <= limits.optionName && value.size() <= limits.optionValue);
            total += name.size() + 1 + value.size() + 1;
            if (const std::optional<int> blockSize = ParseTftpBlockSize(value)) FUZZ_CHECK(*blockSize >= 8);
        }
        // Every byte belongs to exactly one field.
        FUZZ_CHECK(total == size);
        if (IsTftpModuleName(fields.fileName)) FUZZ_CHECK(fields.fileName.size() >= 7);
    }
    uint16_t block = 0;
    if (ParseTftpAck(data, size, block)) FUZZ_CHECK(size >= 4);
    DriveTransferTable(data, size);
    return 0;
}
