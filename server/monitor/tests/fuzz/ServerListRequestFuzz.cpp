// A server-list request (code 10) of a known terminal with load-balanced and workstation display
// clients, its payload the input. Whatever it asks, the answer is nothing, a refusal, or a list of
// one of the terminal's groups; the inventory and the command queue hold only what the server's
// own choices put there.
// Under 500 inputs a second by nature: each input is a session's whole request, its terminal's
// properties loaded and the list chosen from the database and written (command queue, load
// adjustments), then checked and cleared: a dozen statements through the database thread, with
// their commits; the database and its thread are made once.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "ScratchDir.h"
#include "testing/DBThreadSql.h"
#include "TerminalMonitorMsg30.h"
#include "TerminalMonitorThread.h"
#include "platform/UniqueFd.h"

#include <poll.h>
#include <sys/socket.h>

namespace {

struct Database
{
    Database()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        RunSql(db, "Insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'Press 7'), "
                "(7, 'UseServerGroups', 'YES'), (7, 'TerminalServerGroup', '10;20')");
        RunSql(db, "Insert into TerminalServers (id, Name, HostName, IPAddress, Disabled) values "
                "(1, 'TS1', 'ts1', '127.0.1.1', 0), (2, 'TS2', 'ts2', '127.0.1.2', 1)");
        RunSql(db, "Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced, MinQueueTime, "
                "MaxQueueTime, StartVirtualMachines) values (10, 'Office', 'RDP', '1;2', 1, 0, 0, 0), "
                "(20, 'Desks', 'WORKSTATION', '', 0, 0, 0, 1)");
        RunSql(db, "Insert into EvenloadLoad (ServerId, GroupId, Load, OkToQueue) values (1, 10, 5, 1), (2, 10, 1, 0)");
        RunSql(db, "Insert into ConfigurationOverride (ObjectId, ObjectType, OverrideObjectType, OverrideObjectId, "
                "Attribute, Value) values (7, 'Terminal', 'TerminalServerGroup', 20, 'Workstations', "
                "'Workstation,10.1.1.9,Desk;VirtualMachine,3,VirtualMachine,vm-1')");
        RunSql(db, "Insert into VMObjectIdMap (id, ServerId, ObjectType, ObjectId) values (51, 3, 'VirtualMachine', 'vm-1')");
        RunSql(db, "Insert into VMObject (ObjectId, Property, Value) values (51, 'PowerState', 'poweredOff'), "
                "(51, 'IPAddress', '10.2.0.1')");
    }
    CScratchDir folder;
    CDBThread db;
};

bool IsAnswerOf(const std::string& list, const std::string& group)
{
    return list.rfind(group + ":", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database database;
    CDBThread& db = database.db;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    TerminalMonitorSocket terminal(fds[1]);
    TerminalMonitorSocket socket(fds[0]);
    MonitorServices services;
    services.db = &db;
    CTerminalMonitorThread session(services, nullptr, -1);
    session.terminalId = 7;
    session.terminalName = "Press 7";
    session.LoadTerminalProperties();

    TerminalMonitorMsg30 request;
    request.SetHeader(10, 1, static_cast<uint32_t>(size));
    request.PutBytes(data, 0, static_cast<int>(size));
    session.DispatchMessage(socket, request);
    session.ReleaseWorkSlot();

    TerminalMonitorMsg30 reply;
    pollfd ready{terminal.GetHandle(), POLLIN, 0};
    if (poll(&ready, 1, 0) == 1 && terminal.Receive(reply) == 1)
    {
        const std::string list(reinterpret_cast<const char*>(reply.GetPayload()), reply.GetLength());
        FUZZ_CHECK(reply.GetCode() == 10);
        if (reply.GetFlags() == 10)
            FUZZ_CHECK(list.empty());
        else
        {
            FUZZ_CHECK(reply.GetFlags() == 6 || reply.GetFlags() == 0x26);
            FUZZ_CHECK(IsAnswerOf(list, "Office") || IsAnswerOf(list, "Desks"));
        }
    }
    FUZZ_CHECK(FirstValue(db, "Select count(*) from VMObject") == "2");
    FUZZ_CHECK(FirstValue(db, "Select count(*) from VMCommands where not (ServerId = 3 and ObjectType = 'VirtualMachine' "
                         "and ObjectId = 'vm-1' and Command = 'PowerOn')") == "0");
    RunSql(db, "Delete from VMCommands");
    RunSql(db, "Delete from EvenloadAdjustments");
    return 0;
}
