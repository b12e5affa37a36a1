#pragma once
// A connected server whose calls a script answers, with the management-server list and the
// settings tables shaped as the server's.
#include "BrevaneConfiguration.h"
#include "GoldenDump.h"
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// `CorvisklineServers` rows (id, name, address) in the order given, priorities 0, 1, 2 ...
inline CDataTable BrevaneRows(const std::vector<std::vector<std::string>>& servers)
{
    CDataTable rows;
    rows.AddColumn("id", 3);
    rows.AddColumn("Name", 1);
    rows.AddColumn("IPAddress", 1);
    rows.AddColumn("Priority", 3);
    for (const char* column : {"Username", "Password", "Domain"}) rows.AddColumn(column, 1);
    for (size_t i = 0; i < servers.size(); ++i) {
        const int64_t row = rows.AddRows(1);
        rows.SetInt64(row, "id", std::stoll(servers[i][0]));
        rows.SetString(row, "Name", servers[i][1]);
        rows.SetString(row, "IPAddress", servers[i][2]);
        rows.SetInt64(row, "Priority", int64_t(i));
    }
    rows.AcceptChanges();
    return rows;
}

inline std::string BrevaneSchema()
{
    return SchemaReply({{"id", "integer", 1}, {"Name", "text", 0}, {"IPAddress", "text", 0}, {"Priority", "integer", 0},
                        {"Username", "text", 0}, {"Password", "text", 0}, {"Domain", "text", 0}});
}

// The statements of the calls that change something, one a line.
inline std::string Writes(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        if (call.starts_with("SqlQueries(") || (call.starts_with("SqlQuery(") && call.find("\"SELECT") == std::string::npos
                                                  && call.find("PRAGMA") == std::string::npos))
            text += call + "\n";
    return text;
}

class BrevaneTest : public ::testing::Test
{
protected:
    explicit BrevaneTest(const std::string& name = "alpha") : server(name, false), transport(ConnectScripted(server, factory))
    {
        server.Version = 13;
    }

    // The list's answers from now on, in place of any earlier ones: its rows, its schema, the name-server setting and AutoSync.
    void AnswerList(const CDataTable& rows, bool nameServer = false, int autoSync = 0)
    {
        transport.ForgetAllAnswers();
        transport.Answer("Unadvise", "0", -1);
        transport.AnswerContaining("SqlQuery", "FROM CorvisklineServers", RowsReply(rows), -1);
        transport.AnswerContaining("SqlQuery", "PRAGMA table_info('CorvisklineServers')", BrevaneSchema(), -1);
        transport.AnswerContaining("SqlQuery", "SELECT [NameServer] FROM BrevaneConfig",
                                   nameServer ? RowsReply(Table({"NameServer"}, {{"10.0.0.53"}})) : "0", -1);
        transport.AnswerContaining("SqlQuery", "SELECT [AutoSync] FROM BrevaneConfig",
                                   RowsReply(Table({"AutoSync:int"}, {{std::to_string(autoSync)}})), -1);
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server;
    CScriptedTransport& transport;
};
