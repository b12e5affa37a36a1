// A monitor connection as a known terminal's session meets it: any bytes after the opening end the
// session with a result of 0, -1 or -2, write nothing to the terminals' own tables, and leave
// neither its runtime rows nor its slot behind.
// Under 500 inputs a second by nature: each input is a whole session, its runtime rows written
// and removed, its terminal's properties loaded and every message's statements run through the
// database thread, which is made once.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "MonitorSession.h"
#include "ScratchDir.h"
#include "testing/DBThreadSql.h"
#include "platform/UniqueFd.h"

#include <sys/socket.h>

#include <algorithm>

namespace {

constexpr size_t kWireBytes = 60000;

struct Database
{
    Database()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        RunSql(db, "Insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'Press 7')");
        RunSql(db, "Insert into Terminals (TerminalId, Attribute, Value) values (7, 'MAC', '00:1a:2b:00:00:07')");
    }
    CScratchDir folder;
    CDBThread db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database database;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    const CUniqueFd server(fds[0]);
    // The peer stays open to take what the server sends, but has said all it will say.
    const CUniqueFd peer(fds[1]);
    const size_t wire = std::min(size, kWireBytes);
    for (size_t sent = 0; sent < wire;)
    {
        const ssize_t put = send(peer.Get(), data + sent, wire - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
    }
    shutdown(peer.Get(), SHUT_WR);

    ThreadDataArray slots;
    MonitorServices services;
    services.db = &database.db;
    services.slots = &slots;
    // An old terminal's session polls every 2-10 s; one input can hold many polls' answers.
    services.periodDivisor = 1000;
    ConnectionPeer connection;
    connection.slot = slots.Acquire();
    connection.socket = server.Get();
    connection.peerAddress = "127.0.0.9";
    connection.localAddress = "127.0.0.1";
    connection.stopping = [] { return false; };
    slots.SetIdentity(connection.slot, "00:1a:2b:00:00:07", 7, "Press 7");
    const int result = MonitorSession(services, connection);
    slots.Release(connection.slot);
    FUZZ_CHECK(result == 0 || result == -1 || result == -2);
    FUZZ_CHECK(FirstValue(database.db, "Select count(*) from MonitorConnections") == "0");
    FUZZ_CHECK(FirstValue(database.db, "Select count(*) from Terminals") == "2");
    return 0;
}
