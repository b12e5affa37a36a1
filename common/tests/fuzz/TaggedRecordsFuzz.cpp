// The tagged-record buffer under every kind of read, in an order the input itself chooses: a
// read either takes bytes that lie inside the data or takes nothing.
#include "FuzzCheck.h"
#include "Serialize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CSerialize stream(bytes);
    uint32_t choice = static_cast<uint32_t>(size);
    while (stream.Remaining() > 0)
    {
        const size_t at = stream.GetReadPosition();
        choice = choice * 1103515245u + 12345u + static_cast<uint8_t>(bytes[at]);
        bool read = false;
        size_t took = 0;
        uint8_t byte = 0;
        uint16_t word = 0;
        uint32_t dword = 0, id = 0;
        uint64_t qword = 0;
        double number = 0;
        std::string_view view;
        char copy[16];
        switch ((choice >> 16) % 9)
        {
        case 0: read = stream.ReadByte(byte); took = 1; break;
        case 1: read = stream.ReadWord(word); took = 2; break;
        case 2: read = stream.ReadDWord(dword); took = 4; break;
        case 3: read = stream.ReadQWord(qword); took = 8; break;
        case 4: read = stream.ReadDouble(number); took = 8; break;
        case 5: read = stream.ReadHeader(id, byte); took = CSerialize::HeaderSize; break;
        case 6: read = stream.ReadVersion(); took = 2; break;
        case 7:
            read = stream.ReadBlock(view);
            took = 4 + view.size();
            if (read) FUZZ_CHECK(view.data() >= bytes.data() && view.data() + view.size() <= bytes.data() + size);
            break;
        default: read = stream.ReadBytes(copy, (choice >> 8) % sizeof copy); took = (choice >> 8) % sizeof copy; break;
        }
        FUZZ_CHECK(stream.GetReadPosition() == (read ? at + took : at));
        // A refused read ends the walk: what follows cannot be read in that form.
        if (!read) break;
    }
    // Past the end nothing is read and nothing moves.
    FUZZ_CHECK(!stream.SetReadPosition(size + 1));
    FUZZ_CHECK(stream.SetReadPosition(size));
    uint8_t last = 0;
    FUZZ_CHECK(!stream.ReadByte(last) && stream.GetReadPosition() == size);
    return 0;
}
