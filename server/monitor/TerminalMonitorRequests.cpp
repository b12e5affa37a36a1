#include "TerminalMonitorThread.h"

#include "BoundStatement.h"
#include "ConstructSql.h"
#include "LogFile.h"
#include "MonitorMessageFlags.h"
#include "MonitorReplies.h"
#include "MonitorTextLists.h"
#include "StoredProcedures.h"
#include "StringEx.h"

namespace {

constexpr int kBuildNumber = 4102;

std::string PermissionResult(CTerminalMonitorThread& session, CDBThread& db, const std::string& userName,
                             const std::string& groupName)
{
    const int64_t userId = session.FindUserByName(userName);
    if (userId == -1) return "BADUSER";
    if (EqualNoCase(groupName, "All Users") || EqualNoCase(groupName, "Unrestricted")) return "VALID";
    CStringArrayEx names;
    names.Add("Permissions");
    CDataTable permissions;
    CStoredProcedures().GetUserProperties(db, userId, &names, permissions);
    if (permissions.GetRowCount() == 0) return "BADUSER";
    // A user takes its permissions from the user group that supplies them.
    const int64_t fromGroup = permissions.GetInt64(0, "ValueFromGroup");
    const int64_t ownerId = fromGroup != 0 ? fromGroup : userId;
    const std::string groupId = SelectText(db, "Select id from AccessGroups where lower(Name) = lower(?)", {groupName});
    if (groupId.empty()) return "BADGROUP";
    const std::string count =
        SelectText(db, "Select count(*) from Permissions where objecttype = 'user' and objectid = ? and accessgroup = ?",
                   {ownerId, std::stoll(groupId)});
    return !count.empty() && std::stoll(count) > 0 ? "VALID" : "INVALID";
}

}  // namespace

int CTerminalMonitorThread::OnBuildNumber(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    if (IsRequest(flags) && !IsPlainResponse(flags)) SendTextReply(socket, 26, kResponse, std::to_string(kBuildNumber));
    return 1;
}

int CTerminalMonitorThread::OnPermissionCheck(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const CStringArrayEx items = SplitList(message.GetPayloadString(true), ';');
    if (items.size() != 2)
    {
        TerminalMonitorMsg30 reply;
        reply.SendReply(socket, 32, kMalformedReply);
        return 1;
    }
    SendTextReply(socket, 32, kAcceptedReply, PermissionResult(*this, *m_services.db, items[0], items[1]));
    return 1;
}

int CTerminalMonitorThread::OnTerminalData(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    CDBThread& db = *m_services.db;
    int position = 0;
    const std::string name = message.GetCountedString(position, false);
    if (IsPlainResponse(flags))
    {
        const auto declared = static_cast<uint32_t>(message.GetInt32(position));
        const auto present = static_cast<uint32_t>(std::max<int64_t>(int64_t{message.GetLength()} - position, 0));
        if (message.HasReadFault() || declared > present)
        {
            GetLogFile().Log(LOG_THREADS, "data of terminal %s not stored: %u bytes declared, %u present\n", mac.c_str(),
                             declared, present);
            return 1;
        }
        if (terminalId <= 0) return 1;
        const std::string_view bytes(reinterpret_cast<const char*>(message.GetPayload()) + position, declared);
        // The blob literal holds hex digits only.
        RunBound(db, "Replace into TerminalData (TerminalId, Attribute, Data) values (?, ?, " + SqlBlobLiteral(bytes) + ")",
                 {terminalId, name});
        return 1;
    }
    if (!IsRequest(flags) || (flags & kResponse) != 0) return 1;
    CDataTable stored;
    RunBound(db, "Select Data from TerminalData where TerminalId = ? and Attribute = ?", {terminalId, name},
             {.result = &stored});
    TerminalMonitorMsg30 reply;
    if (stored.GetRowCount() == 0)
    {
        reply.SetHeader(35, kMalformedReply, static_cast<uint32_t>(4 + name.size()));
        reply.PutCountedString(name, 0);
        socket.Send(reply);
        return 1;
    }
    const CBlob data = stored.GetBlob(0, "Data");
    const std::string_view bytes = data.GetBytes();
    reply.SetHeader(35, kAcceptedReply, static_cast<uint32_t>(8 + name.size() + bytes.size()));
    int end = reply.PutCountedString(name, 0);
    end = reply.PutInt32(static_cast<int32_t>(bytes.size()), end);
    reply.PutBytes(bytes.data(), end, static_cast<int>(bytes.size()));
    socket.Send(reply);
    return 1;
}
