/*
 * Queues a server's replies in advance, so that tests of the wizard and of a pass run without a
 * network. AnswerSource and AnswerModules load the transport that is read from, AnswerDestination
 * the one that is written to, and AnswerServerList and AnswerTables what the wizard's pages query.
 * SyncTest puts the servers in one list, connects them and hands their transports to the tests.
 * Answers have to be in place before the step that asks for them. A pass to several destinations
 * needs AnswerSource once but AnswerModules once per destination.
 */
#pragma once
// Three listed servers, each connected through its own scripted transport, and the answers the
// synchronisation wizard and a pass ask of a source and of a destination.
#include "BrevaneFixture.h"
#include "DataTable.h"
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TableReplies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string ResultReply(const std::string& text) { return ExecReply(Table({"Result"}, {{text}})); }

// A file of the source answered in one block.
inline void AnswerDownload(CScriptedTransport& transport, const std::string& name, const std::string& bytes)
{
    // The announced size is taken from the bytes, so the two replies agree: "FW" gives size=2. The
    // lone block is number 0, hence lastblock=0 and a single "download" reply. The bytes go
    // between the quotes unescaped.
    transport.Answer("download_init2(\"" + name + "\", 0)",
                     "0 filename=\"" + name + "\" size=" + std::to_string(bytes.size()) + " lastblock=0 id=9");
    transport.Answer("download", "0 status=1 data=\"" + bytes + "\"");
}

// The install answers of one destination: the firmware's and the capability file's texts, the
// configuration's number and each module's text, in that order.
struct InstallAnswers
{
    // The defaults describe a destination where the firmware, capability file and configuration
    // install, so a test names just the answer it wants to fail.
    std::string firmware = "Firmware Installed Successfully";
    std::string termcap = "Terminal Capabilities database installed successfully";
    std::string configuration = "0";
    std::vector<std::string> modules;
};

inline void AnswerLocks(CScriptedTransport& transport, int64_t count)
{
    transport.AnswerContaining("SqlQuery", "FROM Locks", CountReply(count));
}
// The source: no locks and its three files.
inline void AnswerSource(CScriptedTransport& transport)
{
    AnswerLocks(transport, 0);
    AnswerDownload(transport, "firmware.vyx", "FW");
    AnswerDownload(transport, "termcap.db", "TC");
    AnswerDownload(transport, "corviskline.db", "DB");
}
// The module listing of one destination's turn, then each module's download.
inline void AnswerModules(CScriptedTransport& transport, const std::vector<std::string>& listing,
                          const std::vector<std::string>& modules)
{
    // The listing and the downloads are separate arguments, so a test can list a file without
    // scripting its download. An empty listing still answers with a "File" column and no rows.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& name : listing) rows.push_back({name});
    transport.AnswerContaining("execute", "\"FileList\"", ExecReply(Table({"File"}, rows)));
    for (const std::string& name : modules) AnswerDownload(transport, name, "MOD");
}
// Every upload goes through at once; each install answers as given.
inline void AnswerDestination(CScriptedTransport& transport, const InstallAnswers& answers,
                              const std::vector<std::string>& modules)
{
    AnswerLocks(transport, 0);
    // One upload takes two replies: the init, matched by the quoted file name, and one "upload"
    // for the single block.
    const auto upload = [&](const std::string& name) {
        transport.AnswerContaining("upload_init", "\"" + name + "\"",
                                   "0 filename=\"/srv/tmp/" + name + "\" lastblock=0 id=5");
        transport.Answer("upload", "0 status=1");
    };
    upload("firmware.vyx");
    transport.AnswerContaining("execute", "\"InstallFirmware\"", ResultReply(answers.firmware));
    upload("termcap.db");
    transport.AnswerContaining("execute", "\"InstallTermcap\"", ResultReply(answers.termcap));
    transport.AnswerContaining("execute", "\"IntegrityCheck\"", "0");
    upload("corviskline.db");
    transport.AnswerContaining("execute", "\"InstallConfiguration\"", ResultReply(answers.configuration));
    // The second integrity check is queued just for a configuration that answers "0". With "14",
    // for example, no such reply is queued, because a leftover one would show up in Unused().
    if (answers.configuration == "0") transport.AnswerContaining("execute", "\"IntegrityCheck\"", "0");
    // A module without an answer of its own gets an empty text: two modules and one answer leave
    // the second with "".
    for (size_t i = 0; i < modules.size(); ++i) {
        upload(modules[i]);
        transport.AnswerContaining("execute", "\"InstallModule\"",
                                   ResultReply(i < answers.modules.size() ? answers.modules[i] : ""));
    }
    transport.Answer("RefreshTree", "0");
}


// The management-server list the wizard's server offers and its settings.
inline void AnswerServerList(CScriptedTransport& transport, const std::vector<std::string>& names)
{
    std::vector<std::vector<std::string>> rows;
    // Ids count from 1 in the order of the names, so the first name gets id 1.
    for (size_t i = 0; i < names.size(); ++i) rows.push_back({std::to_string(i + 1), names[i], "10.0.0." + std::to_string(i + 1)});
    transport.AnswerContaining("SqlQuery", "FROM CorvisklineServers", RowsReply(BrevaneRows(rows)));
    transport.AnswerContaining("SqlQuery", "PRAGMA table_info('CorvisklineServers')", BrevaneSchema());
    transport.AnswerContaining("SqlQuery", "SELECT [NameServer] FROM BrevaneConfig", "0");
    transport.AnswerContaining("SqlQuery", "SELECT [AutoSync] FROM BrevaneConfig", RowsReply(Table({"AutoSync:int"}, {{"0"}})));
}

// What the differences page reads of a server, for every refresh.
struct ServerTables
{
    // The leading "v" is deliberate input: the differences page is expected to show it as 1.2 and
    // to treat it as equal to a plain "1.2".
    std::string firmware = "v1.2";
    std::vector<std::vector<std::string>> modules = {{"7", "Clock", "1.0"}};
    std::vector<std::vector<std::string>> terminals = {{"1", "Name", "Lobby"}};
    std::vector<std::vector<std::string>> tree = {{"1", "0"}};
    std::vector<std::vector<std::string>> settings = {{"1", "smtp.plant"}};
};

inline void AnswerTables(CScriptedTransport& transport, const ServerTables& tables)
{
    // The count of -1 marks a standing answer, since the page may ask the same thing again for
    // another destination or after Back.
    transport.AnswerContaining("SqlQuery", "FROM ServerProperties", RowsReply(Table({"Value"}, {{tables.firmware}})), -1);
    transport.AnswerContaining("SqlQuery", "FROM TerminalCapabilities", RowsReply(Table({"V1"}, {{"37"}})), -1);
    transport.AnswerContaining("SqlQuery", "FROM Modules", RowsReply(Table({"ModID", "Description", "Version"}, tables.modules)), -1);
    std::vector<std::vector<std::string>> ids;
    // Ids are copied row by row without dropping repeats, which suits tables that hold one
    // attribute row per terminal.
    for (const auto& row : tables.terminals) ids.push_back({row[0]});
    transport.AnswerContaining("SqlQuery", "DISTINCT [TerminalId]", RowsReply(Table({"TerminalId"}, ids)), -1);
    transport.AnswerContaining("SqlQuery", "FROM Terminals", RowsReply(Table({"TerminalId", "Attribute", "Value"}, tables.terminals)), -1);
    transport.AnswerContaining("SqlQuery", "FROM Tree", RowsReply(Table({"TerminalId", "ParentId"}, tables.tree)), -1);
    transport.AnswerContaining("SqlQuery", "DISTINCT [UserId]", RowsReply(Table({"UserId"}, {})), -1);
    transport.AnswerContaining("SqlQuery", "FROM Users", RowsReply(Table({"UserId", "Attribute", "Value"}, {})), -1);
    transport.AnswerContaining("SqlQuery", "FROM UserTree", RowsReply(Table({"UserId", "ParentId"}, {})), -1);
    // A name that is no identifier never reaches a statement.
    transport.Answer("LoadTableList(0)", "0 tables=[\"Terminals\", \"BrevaneConfig\", \"x; DROP TABLE Users\"]", -1);
    transport.AnswerContaining("SqlQuery", "FROM BrevaneConfig", RowsReply(Table({"id", "SMTPServer"}, tables.settings)), -1);
}

class SyncTest : public ::testing::Test
{
protected:
    SyncTest()
        : alpha(Listed("alpha")), beta(Listed("beta")), gamma(Listed("gamma")), a(Connected(*alpha)),
          b(Connected(*beta)), c(Connected(*gamma))
    {
    }

    CServer* Listed(const std::string& name) { return servers.AddServer(name); }
    CScriptedTransport& Connected(CServer& server) { return ConnectScripted(server, factory); }

    // Members are initialised in this order whatever the constructor's list says. Listed() needs
    // servers, Connected() needs factory, and the transport references need the server pointers,
    // so moving a, b or c up, or factory or servers down, would use objects not yet built.
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* alpha;
    CServer* beta;
    CServer* gamma;
    CScriptedTransport& a;
    CScriptedTransport& b;
    CScriptedTransport& c;
};
