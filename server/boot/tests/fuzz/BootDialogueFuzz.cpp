// A terminal's side of either boot dialogue after the opening exchange: whatever it sends, the
// session ends with 0 or -1, and a session that failed leaves no UnknownTerminals row of its MAC.
// The first byte chooses the protocol (bit 0: raw) and whether the MAC is known (bit 1); the
// rest is the wire. Holds do not wait, and the session is stopped after a few of them.
// Under 500 inputs a second by nature: a dialogue looks up and registers its terminal through the
// database thread, statement by statement, and the rows it may have made are removed after it.
#include "BoundStatement.h"
#include "ConfigurationServer.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "FuzzSocketPair.h"
#include "MessageBootSession.h"
#include "RawBootSession.h"
#include "ScratchDir.h"
#include "ThreadDataArray.h"

namespace {

constexpr int kMostPauses = 12;
constexpr const char* kKnownMac = "00:1a:2b:00:00:07";
constexpr const char* kUnknownMac = "00:1a:2b:00:00:99";

void Run(CDBThread& db, const std::string& sql)
{
    RunBound(db, sql, {});
}

struct Database final : CConfigurationServer
{
    Database()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        Run(db, "Insert into BrevaneConfig (id, AllowUnknown, UnknownPassword, AutoCreate, Replacement, AutoCreateMask) "
                "values (1, 1, 'pw', 1, 1, 'Auto')");
        Run(db, "Insert into TerminalCapabilities (Model, Attribute, V1) values ('VX100', 'MANUFACTURER', 'Vyx')");
        Run(db, "Insert into Tree (TerminalId, ParentId) values (7, 0), (8, 0), (9, 0)");
        Run(db, "Insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'Press 7'), "
                "(7, 'MAC', '00:1a:2b:00:00:07'), (7, 'Model', 'VX100'), (8, 'Name', 'Default'), (8, 'Model', 'VX100'), "
                "(9, 'Name', 'Spare'), (9, 'Type', 'Terminal'), (9, 'Replaceable', 'YES'), (9, 'Model', 'VX200'), "
                "(9, 'MAC', 'spare')");
    }
    // What a run may have changed: created terminals, the replaced record, registrations.
    void Reset()
    {
        Run(db, "Delete from Terminals where TerminalId not in (7, 8, 9)");
        Run(db, "Delete from Tree where TerminalId not in (7, 8, 9)");
        Run(db, "Update Terminals set Value='spare' where TerminalId=9 and Attribute='MAC'");
        Run(db, "Update Terminals set Value='VX200' where TerminalId=9 and Attribute='Model'");
        Run(db, "Delete from UnknownTerminals");
    }

    CDBThread& ConfigDB() override { return db; }
    bool GetAutoSync() override { return false; }
    bool HasNameServer() override { return false; }
    uint32_t FirmwareKernelSize() override { return 0; }
    uint32_t FirmwareRamdiskSize() override { return 0; }

    CScratchDir folder;
    CDBThread db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static Database database;
    const bool raw = (data[0] & 1) != 0;
    const std::string mac = (data[0] & 2) != 0 ? kKnownMac : kUnknownMac;
    // The peer stays open to take what the server sends, but has said all it will say.
    const CUniqueFd server = FuzzPeerBytes(data + 1, size - 1);
    if (server.Get() < 0) return 0;

    ThreadDataArray slots;
    BootSessionServices services;
    services.server = &database;
    services.slots = &slots;
    services.hostName = [] { return std::string("FUZZ"); };
    services.timings = {.holdMs = 0, .wrongPasswordDelayMs = 0, .machineAnswerMs = 100, .rawSelectionRetryMs = 0};
    int pauses = 0;
    ConnectionPeer connection;
    connection.slot = slots.Acquire();
    connection.socket = server.Get();
    connection.peerAddress = "127.0.0.9";
    connection.stopping = [&pauses] { return ++pauses > kMostPauses; };
    slots.SetIdentity(connection.slot, mac, -1, mac);
    const int result = raw ? AuthorizeRawTerminal(services, connection) : AuthorizeMessageTerminal(services, connection, "v1");
    slots.Release(connection.slot);
    FUZZ_CHECK(result == 0 || result == -1);
    if (result == -1) FUZZ_CHECK(SelectText(database.db, "Select count(*) from UnknownTerminals where Mac=?", {mac}) == "0");
    database.Reset();
    return 0;
}
