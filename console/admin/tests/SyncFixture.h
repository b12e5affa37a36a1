#pragma once
// Three listed servers, each connected through its own scripted transport, and the answers a
// synchronisation pass asks of a source and of a destination.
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
    transport.Answer("download_init2(\"" + name + "\", 0)",
                     "0 filename=\"" + name + "\" size=" + std::to_string(bytes.size()) + " lastblock=0 id=9");
    transport.Answer("download", "0 status=1 data=\"" + bytes + "\"");
}

// The install answers of one destination: the firmware's and the capability file's texts, the
// configuration's number and each module's text, in that order.
struct InstallAnswers
{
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
    if (answers.configuration == "0") transport.AnswerContaining("execute", "\"IntegrityCheck\"", "0");
    for (size_t i = 0; i < modules.size(); ++i) {
        upload(modules[i]);
        transport.AnswerContaining("execute", "\"InstallModule\"",
                                   ResultReply(i < answers.modules.size() ? answers.modules[i] : ""));
    }
    transport.Answer("RefreshTree", "0");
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
