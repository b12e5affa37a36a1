// The request parsers of both TFTP servers: the datagram a listener receives, with the limits of
// the unicast and of the multicast-capable server, and the block-size and name checks that follow.
// The same bytes then drive the table that admits the requests of each sender.
#include "FuzzCheck.h"
#include "TftpBlockSize.h"
#include "TftpFile.h"
#include "TftpPacket.h"
#include "TftpTransferTable.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each byte is one event from one of 16 senders (4 addresses with 4 ports each, the low 4 bits): a
// request for one of two files (bits 4-6 of 0 or 1, or 5 to 7 for the first), the first ACK of
// the sender's oldest transfer (2), the end of its oldest transfer (3), or the end of sending of
// its oldest transfer still sending (4). The table's answers are checked against a model kept here:
// a transfer holds its place in the total until it ends, and counts against its address (and, until
// its peer's first ACK, as waiting) only while it sends.
void DriveTransferTable(const uint8_t* data, size_t size)
{
    TftpListenerSettings limits;
    limits.maxTransfers = 6;
    limits.sharePerAddress = 50;
    limits.maxWaitingPerAddress = 2;
    struct Transfer
    {
        size_t sender;
        int file;
        bool answered = false;
        bool sending = true;
        std::unique_ptr<CTftpTransferTicket> ticket;
    };
    CTftpTransferTable table;
    // Event i happens at base + i: later than any end the table stamps with the clock itself.
    const int64_t base = TftpClockNs() + 1000000000;
    std::vector<Transfer> transfers;
    uint64_t started = 0;
    const auto count = [&](const std::function<bool(const Transfer&)>& which) {
        return int(std::count_if(transfers.begin(), transfers.end(), which));
    };
    const auto oldest = [&](size_t sender, bool sendingOnly) {
        return std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& transfer) {
            return transfer.sender == sender && (!sendingOnly || transfer.sending);
        });
    };
    for (size_t i = 0; i < size; ++i) {
        const size_t sender = data[i] & 0x0f;
        const int address = int(sender >> 2);
        const int event = (data[i] >> 4) & 7;
        const auto mine = [&](const Transfer& transfer) { return int(transfer.sender >> 2) == address && transfer.sending; };
        const auto waiting = [&](const Transfer& transfer) { return mine(transfer) && !transfer.answered; };
        if (event == 2 || event == 3 || event == 4) {
            const auto transfer = oldest(sender, event == 4);
            if (transfer == transfers.end()) continue;
            if (event == 2) {
                transfer->ticket->Answered();
                transfer->answered = true;
            } else if (event == 3) {
                transfers.erase(transfer);
            } else {
                transfer->ticket->Finished(base + int64_t(i));
                transfer->sending = false;
            }
        } else {
            const int file = event == 1 ? 1 : 0;
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = htonl(0x0a000001 + uint32_t(address));
            peer.sin_port = htons(uint16_t(40000 + (sender & 3)));
            using Admission = CTftpTransferTable::Admission;
            const bool repeat = count([&](const Transfer& transfer) {
                                    return transfer.sender == sender && transfer.file == file && transfer.sending;
                                }) > 0;
            const Admission expected =
                repeat                                                      ? Admission::Repeated
                : int(transfers.size()) >= limits.maxTransfers              ? Admission::Full
                : count(mine) >= limits.TransfersPerAddress()               ? Admission::AddressFull
                : count(waiting) >= limits.maxWaitingPerAddress             ? Admission::AddressBusy
                                                                            : Admission::Started;
            std::unique_ptr<CTftpTransferTicket> ticket;
            FUZZ_CHECK(table.Begin(peer, file ? "file B" : "file A", base + int64_t(i), limits, ticket) == expected);
            FUZZ_CHECK((ticket != nullptr) == (expected == Admission::Started));
            if (ticket) {
                transfers.push_back(Transfer{sender, file, false, true, std::move(ticket)});
                ++started;
            }
        }
        FUZZ_CHECK(table.Running() == int(transfers.size()));
        const TftpAddressLoad load = table.Load(htonl(0x0a000001 + uint32_t(address)));
        FUZZ_CHECK(load.transfers == count(mine));
        FUZZ_CHECK(load.waiting == count(waiting));
    }
    FUZZ_CHECK(table.Started() == started);
    transfers.clear();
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
