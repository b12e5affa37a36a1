// Messages of a known terminal handed straight to its monitor session's handlers, as many as the
// input holds (code, flags, 16-bit length, payload each). Whatever they ask, the stored password never
// reaches the terminal unless the messages so far carried it themselves (a handler may echo a name it
// was given), the terminal's identifying attributes stay, and only a tree request without its node
// may end the session.
// Under 500 inputs a second by nature: every input is a new session that loads its terminal's
// properties, and every message runs its statements through the database thread, which is made once.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "GroupTrees.h"
#include "ScratchDir.h"
#include "testing/DBThreadSql.h"
#include "TerminalMonitorThread.h"
#include "platform/UniqueFd.h"

#include <sys/socket.h>

#include <array>
#include <string_view>

namespace {

constexpr const char* kSecret = "s3cr3t-Pa55";

struct Database
{
    Database()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        RunSql(db, "Insert into Tree (TerminalId, ParentId) values (1, 0), (7, 1)");
        RunSql(db, "Insert into Terminals (TerminalId, Attribute, Value) values (1, 'Name', 'Hall'), (1, 'Type', 'Group'), "
                "(7, 'Name', 'Press 7'), (7, 'MAC', '00:1a:2b:00:00:07'), (7, 'Password', '" +
                    std::string(kSecret) + "'), (7, 'Model', 'T1')");
        RunSql(db, "Insert into CameraTree (CameraId, ParentId) values (100, 0), (5, 100)");
        RunSql(db, "Insert into Cameras (CameraId, Attribute, Value) values (5, 'Name', 'Gate'), (100, 'Type', 'Group')");
        RunSql(db, "Insert into TerminalServerGroups (id, Name, GroupType) values (30, 'Office', 'RDP')");
        RunSql(db, "Insert into Overlays (OverlayId, Attribute, Value) values (20, 'Cameras', '100')");
        RunSql(db, "Insert into OverlayOwner (OverlayId, GroupId) values (20, 30)");
        GetServerGroupTrees().Rebuild(SelectRows(db, "Select * from Tree"), SelectRows(db, "Select * from UserTree"),
                                      SelectRows(db, "Select * from CameraTree"));
    }
    CScratchDir folder;
    CDBThread db;
};

// Everything the session sent so far; the socket never blocks the reader.
std::string Drain(int fd)
{
    std::string received;
    std::array<char, 4096> buffer{};
    for (;;)
    {
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got <= 0) return received;
        received.append(buffer.data(), static_cast<size_t>(got));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database database;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    const CUniqueFd terminal(fds[1]);
    TerminalMonitorSocket socket(fds[0]);
    MonitorServices services;
    services.db = &database.db;
    CTerminalMonitorThread session(services, nullptr, -1);
    session.terminalId = 7;
    session.mac = "00:1a:2b:00:00:07";
    session.terminalName = "Press 7";
    session.LoadTerminalProperties();

    size_t at = 0;
    while (at + 4 <= size)
    {
        const uint16_t code = data[at];
        const uint16_t flags = data[at + 1];
        const size_t length = std::min<size_t>(size - at - 4, static_cast<size_t>(data[at + 2]) << 8 | data[at + 3]);
        TerminalMonitorMsg30 message;
        message.SetHeader(code, flags, static_cast<uint32_t>(length));
        message.PutBytes(data + at + 4, 0, static_cast<int>(length));
        at += 4 + length;
        bool ended = false;
        try
        {
            session.DispatchMessage(socket, message);
        }
        catch (...)
        {
            ended = true;
        }
        FUZZ_CHECK(!ended || code == 50 || code == 57);
        const std::string reply = Drain(terminal.Get());
        if (std::string_view(reinterpret_cast<const char*>(data), at).find(kSecret) == std::string_view::npos)
            FUZZ_CHECK(reply.find(kSecret) == std::string::npos);
        if (ended) break;
    }
    session.ReleaseWorkSlot();
    FUZZ_CHECK(FirstValue(database.db, "Select Value from Terminals where TerminalId = 7 and Attribute = 'MAC'") ==
               "00:1a:2b:00:00:07");
    FUZZ_CHECK(FirstValue(database.db, "Select Value from Terminals where TerminalId = 7 and Attribute = 'Name'") == "Press 7");
    return 0;
}
