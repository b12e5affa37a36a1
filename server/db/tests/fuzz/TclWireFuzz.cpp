// What a script worker sends the server: a frame read from a socket, then the tables it carries.
// The read holds memory in proportion to the bytes that arrived, whatever length the frame announces
// (each 4-byte empty field costs a string object of its own, hence the wide factor).
#include "DataTable.h"
#include "FuzzCheck.h"
#include "TclWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    // Small inputs only: the socket buffer holds them whole.
    if (size < 100000) {
        const ssize_t written = write(pair[1], data, size);
        (void)written;
    }
    close(pair[1]);
    TclWireMessage message;
    CAllocationPeak peak;
    const WireRead read = ReadWireMessage(pair[0], message, 1000);
    FUZZ_CHECK_MEMORY(peak, size, 32);
    if (read == WireRead::Ok)
        for (const std::string& field : message.fields) {
            CDataTable table;
            table.FromBuffer(field);
        }
    close(pair[0]);
    return 0;
}
