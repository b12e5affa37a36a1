#include "TerminalMonitorThread.h"

#include "BoundStatement.h"
#include "ConstructSql.h"
#include "GroupNames.h"
#include "MonitorMessageFlags.h"
#include "MonitorReplies.h"
#include "MonitorTextLists.h"
#include "StoredProcedures.h"
#include "StringEx.h"

namespace {

// The three request lines of codes 49 and 51, or none after the refusal was sent.
bool ReadColumnRequest(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message, CStringArrayEx& lines)
{
    const uint16_t flags = message.GetFlags();
    TerminalMonitorMsg30 reply;
    if ((flags & kResponse) != 0)
    {
        reply.SendErrorReply(socket, message.GetCode());
        return false;
    }
    if (!IsRequest(flags) || (flags & kRejected) != 0) return false;
    lines = SplitList(message.GetPayloadString(true), '\n');
    if (lines.size() == 3) return true;
    reply.SendReply(socket, message.GetCode(), kMalformedReply);
    return false;
}

struct AskedColumn
{
    std::string name;
    // The table's own column, "" for a name that is not one.
    std::string column;
};

std::string SelectedColumns(const std::vector<AskedColumn>& asked, const char* table)
{
    std::string columns;
    for (const AskedColumn& column : asked)
        if (!column.column.empty()) columns += std::string(", ") + table + "." + SqlQuoteIdentifier(column.column);
    return columns;
}

// The stored password is never handed to a terminal.
bool IsSecretAttribute(std::string_view name)
{
    return EqualNoCase(name, "Password");
}

}  // namespace

int CTerminalMonitorThread::OnTerminalStats(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    CStringArrayEx lines;
    if (!ReadColumnRequest(socket, message, lines)) return 1;
    CDBThread& db = *m_services.db;
    const CStringArrayEx names = SplitList(lines[1], ';');
    const CTableIdArray ids = ParseIdList(lines[2]);

    CStringArrayEx statisticsColumns = TableColumnNames(db, "TerminalStats");
    statisticsColumns.Remove("id");
    std::vector<AskedColumn> asked;
    CStringArrayEx attributeNames;
    for (const std::string& name : names)
    {
        asked.push_back({name, MatchColumn(statisticsColumns, name)});
        if (asked.back().column.empty() && !IsSecretAttribute(name)) attributeNames.Add(name);
    }

    CDataTable attributes;
    if (!attributeNames.empty() && ids.GetSize() > 0)
        CStoredProcedures().GetTerminalsProperties(db, &ids, &attributeNames, attributes);
    CDataTable statistics;
    const std::string statisticsSelect = SelectedColumns(asked, "TerminalStats");
    if (!statisticsSelect.empty() && ids.GetSize() > 0)
    {
        std::vector<BoundValue> values;
        const std::string condition = AnyIdCondition("MonitorConnections.TerminalId", ids, values);
        RunBound(db,
                 "Select MonitorConnections.TerminalId" + statisticsSelect +
                     " from TerminalStats join MonitorConnections on MonitorConnections.Mac = TerminalStats.Mac where " +
                     condition,
                 values, {.result = &statistics});
    }

    uint16_t flags = kResponse;
    std::vector<std::string> answer = {lines[0], names.Join()};
    for (int64_t index = 0; index < ids.GetSize(); ++index)
    {
        const int64_t id = ids.GetAt(index);
        const int64_t statisticsRow = statistics.GetRowCount() > 0 ? statistics.FindRowInt64At(0, id) : -1;
        CStringArrayEx values;
        int64_t statisticsColumn = 0;
        for (const AskedColumn& column : asked)
        {
            std::string value;
            bool found = false;
            if (!column.column.empty())
            {
                ++statisticsColumn;
                found = statisticsRow >= 0;
                if (found) value = statistics.GetStringAt(statisticsRow, statisticsColumn);
            }
            else if (!IsSecretAttribute(column.name))
            {
                for (int64_t row = 0; row < attributes.GetRowCount() && !found; ++row)
                {
                    if (attributes.GetInt64(row, "TerminalId") != id ||
                        !EqualNoCase(attributes.GetString(row, "Attribute"), column.name))
                        continue;
                    value = attributes.GetString(row, "GroupValue");
                    found = true;
                }
            }
            if (!found) flags |= kNotFound;
            values.Add(value);
        }
        answer.push_back(std::to_string(id) + ":" + values.Join());
    }
    SendTextReply(socket, 49, flags, JoinLines(answer));
    return 1;
}

int CTerminalMonitorThread::OnGroupInfo(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    CStringArrayEx lines;
    if (!ReadColumnRequest(socket, message, lines)) return 1;
    CDBThread& db = *m_services.db;
    const CStringArrayEx names = SplitList(lines[1], ';');
    const CStringArrayEx groups = SplitList(lines[2], ';');
    const CStringArrayEx tableColumns = TableColumnNames(db, "TerminalServerGroups");
    std::vector<AskedColumn> asked;
    for (const std::string& name : names) asked.push_back({name, MatchColumn(tableColumns, name)});

    CDataTable selected;
    if (!groups.empty())
    {
        std::vector<BoundValue> values;
        std::string condition;
        for (const std::string& group : groups)
        {
            condition += std::string(condition.empty() ? "" : " or ") + "TerminalServerGroups.Name = ?";
            values.emplace_back(group);
        }
        RunBound(db,
                 "Select TerminalServerGroups.Name" + SelectedColumns(asked, "TerminalServerGroups") +
                     " from TerminalServerGroups where " + condition,
                 values, {.result = &selected});
    }

    uint16_t flags = kResponse;
    std::vector<std::string> answer = {lines[0], names.Join()};
    if (selected.GetRowCount() == 0)
    {
        answer.emplace_back();
        flags |= kNotFound;
    }
    for (size_t index = 0; index < groups.size() && selected.GetRowCount() > 0; ++index)
    {
        const std::string& group = groups[index];
        int64_t row = -1;
        for (int64_t candidate = 0; candidate < selected.GetRowCount() && row < 0; ++candidate)
            if (EqualNoCase(selected.GetStringAt(candidate, 0), group)) row = candidate;
        CStringArrayEx values;
        int64_t position = 0;
        for (const AskedColumn& column : asked)
        {
            if (column.column.empty())
            {
                flags |= kNotFound;
                continue;
            }
            ++position;
            if (row >= 0) values.Add(selected.GetStringAt(row, position));
        }
        if (row < 0) flags |= kNotFound;
        answer.push_back(group + ":" + values.Join());
    }
    SendTextReply(socket, 51, flags, JoinLines(answer));
    return 1;
}
