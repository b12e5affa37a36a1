/*
 * Boots a terminal over the raw protocol, where codes and strings follow one another on the socket
 * without message headers. Run reads the model, then repeats one loop that looks the terminal up
 * by MAC and either leaves with a record fit to boot or sends a status and the wait code. The
 * unknown-terminal dialogue runs at most once in that loop, and its result decides whether the
 * loop pauses. The id and properties of the last pass go into the configuration. A socket error in
 * the exchange functions ends the session by exception.
 */
#include "RawBootSession.h"

#include "AutoCreateTerminal.h"
#include "BoundStatement.h"
#include "ConfigurationServer.h"
#include "DataTable.h"
#include "MessageBootSession.h"
#include "PropertyValues.h"
#include "RawExchange.h"
#include "ReplacementCandidates.h"
#include "SocketError.h"
#include "SocketIo.h"
#include "StoredProcedures.h"
#include "StringArrayEx.h"
#include "TerminalConfiguration.h"
#include "TerminalIdentification.h"
#include "TerminalLookups.h"
#include "ThreadDataArray.h"

#include <algorithm>

namespace {

constexpr int32_t kAskForModel = 49;
constexpr int32_t kSelection = 33;
constexpr int32_t kConfiguration = 34;
constexpr int32_t kWait = 35;
constexpr int32_t kNotice = 37;
constexpr int32_t kAskForPassword = 38;
constexpr int32_t kWrongPassword = 39;
constexpr uint32_t kMaxAnswer = 1023;
const char* const kAutoCreate = "AutoCreate";
const char* const kCreateNew = "Create New Terminal";
const char* const kDone = "DONE";

}  // namespace

CRawBootSession::CRawBootSession(const BootSessionServices& services, const ConnectionPeer& peer, std::string mac)
    : m_services(services), m_peer(peer), m_db(services.server->ConfigDB()), m_socket(peer.socket), m_mac(std::move(mac))
{
}

std::string CRawBootSession::HostName() const
{
    return m_services.hostName ? m_services.hostName() : std::string();
}

void CRawBootSession::SendStatus(const std::string& text)
{
    SendRawConfigString(m_socket, StatusLine(text));
}

void CRawBootSession::ShowNotice(const std::vector<std::string>& lines)
{
    SendRawCode(m_socket, kNotice);
    for (const std::string& line : lines) SendRawString(m_socket, line);
    // No count is sent ahead of the lines, so this word is how the terminal knows that the notice
    // is complete.
    SendRawString(m_socket, kDone);
    ReceiveRawCode(m_socket);
}

void CRawBootSession::RawPromptUnknownTerminalPassword(const std::string& password)
{
    for (;;)
    {
        SendRawCode(m_socket, kAskForPassword);
        if (SameSecret(ReceiveRawString(m_socket, kMaxAnswer), password)) return;
        CountWrongPassword(m_wrongPasswords, m_mac, m_peer);
        SendRawCode(m_socket, kWrongPassword);
        // The value of the code is not looked at; its arrival is the acknowledgement.
        ReceiveRawCode(m_socket);
        PauseBootSession(m_peer, m_services.timings.wrongPasswordDelayMs);
    }
}

std::string CRawBootSession::RawChooseReplacementTarget()
{
    for (;;)
    {
        const std::string create = IsAutoCreatePossible(m_db) ? kAutoCreate : kCreateNew;
        ReplaceableTerminals list = ListReplaceableTerminals(m_db);
        // With nothing to replace the terminal is not asked, and the creation word is returned as
        // if chosen.
        if (list.names.empty()) return create;
        list.names.push_back(create);
        // names and groupNames are sent in pairs by index, so the creation entry needs a group
        // name as well.
        list.groupNames.push_back(" ");
        SendRawCode(m_socket, kSelection);
        SendRawString(m_socket, HostName());
        for (size_t entry = 0; entry < list.names.size(); ++entry)
        {
            SendRawString(m_socket, list.names[entry]);
            SendRawString(m_socket, list.groupNames[entry]);
        }
        // Codes other than the selection are dropped, with a pause after each, until the answer
        // begins.
        SendRawString(m_socket, kDone);
        while (ReceiveRawCode(m_socket) != kSelection) PauseBootSession(m_peer, m_services.timings.rawSelectionRetryMs);
        const std::string choice = ReceiveRawString(m_socket, kMaxAnswer);
        // The choice may take a person a long time, so it is checked against a fresh list. A
        // terminal removed meanwhile brings up the notice and a new list, while both creation
        // words are accepted whichever one was offered.
        const std::vector<std::string> now = ListReplaceableTerminals(m_db).names;
        if (choice == kAutoCreate || choice == kCreateNew || std::find(now.begin(), now.end(), choice) != now.end())
            return choice;
        ShowNotice({"Selection is no longer available"});
    }
}

void CRawBootSession::ReplaceTerminal(const std::string& name, const std::string& model)
{
    CDataTable target;
    // The raw dialogue identifies the target by name, so the id has to be looked up before the
    // record can be replaced.
    RunBound(m_db, "Select TerminalId from Terminals where Attribute='Name' and Value=? limit 1", {name},
             {.result = &target});
    // The record may have gone since the terminal chose it.
    if (target.GetRowCount() == 0) return;
    const int64_t targetId = target.GetInt64At(0, 0);
    CDataTable oldModel;
    RunBound(m_db, "Select Value from Terminals where Attribute='Model' and TerminalId=?", {targetId},
             {.result = &oldModel});
    // Without a Model row there is nothing to compare, and the record is replaced without a
    // notice.
    if (oldModel.GetRowCount() > 0 && oldModel.GetStringAt(0, 0) != model)
        ShowNotice(ReplacementNotice(m_db, name, oldModel.GetStringAt(0, 0), model));
    ReplaceTerminalRecord(m_db, targetId, m_mac, model);
}

bool CRawBootSession::ResolveUnknownTerminal(const std::string& model)
{
    const UnknownTerminalSettings settings = ReadUnknownTerminalSettings(m_db);
    if (!settings.password.empty()) RawPromptUnknownTerminalPassword(settings.password);
    const std::string choice = RawChooseReplacementTarget();
    // Stays true when a record may exist at once, after auto-creation or replacement. Plain
    // registration creates none yet, so false makes Run hold the terminal before it looks again.
    bool choseNow = true;
    if (choice == kCreateNew)
    {
        AddUnknownTerminal(m_db, m_mac, model);
        choseNow = false;
    }
    else if (choice == kAutoCreate)
    {
        SendStatus("AutoCreated As Terminal " + AutoCreateTerminal(m_db, m_mac, model, nullptr));
        // The next status follows directly, so this pause is what leaves the name of the new
        // terminal on show for a while.
        PauseBootSession(m_peer, m_services.timings.holdMs);
    }
    else
        ReplaceTerminal(choice, model);
    SendStatus("Use Corviskline to configure terminal on Server " + HostName());
    return choseNow;
}

int CRawBootSession::Run()
{
    SetReceiveTimeoutMs(m_socket, m_services.timings.machineAnswerMs);
    SendRawCode(m_socket, kAskForModel);
    const std::string model = ReceiveRawString(m_socket, kMaxAnswer);
    // The limit covers the model only. The password and selection come from a person and are
    // waited for without one.
    SetReceiveTimeoutMs(m_socket, 0);

    bool firstPass = true;
    bool registered = false;
    int64_t terminalId = -1;
    CDataTable properties;
    for (;;)
    {
        terminalId = FindTerminalIdByMac(m_db, m_mac);
        const bool found = terminalId >= 0;
        bool locked = false;
        bool modelKnown = false;
        bool disabled = false;
        std::string recordModel;
        // Cleared on each pass, so no values of an earlier record survive when the terminal is not
        // found this time.
        properties.Clear();
        if (found)
        {
            locked = IsTerminalLocked(m_db, terminalId);
            CStoredProcedures().GetTerminalProperties(m_db, terminalId, nullptr, properties);
            const int64_t modelRow = FindPropertyRow(properties, "Model");
            // The catalogue is asked about the model in the record, not the one the terminal
            // reported. Without a Model row the empty name is looked up.
            recordModel = modelRow >= 0 ? properties.GetString(modelRow, "Value") : "";
            modelKnown = IsModelInCatalogue(m_db, recordModel);
            // The own value: a terminal disabled only through its group boots over this protocol.
            const int64_t disabledRow = FindPropertyRow(properties, "Disabled");
            disabled = disabledRow >= 0 && properties.GetString(disabledRow, "Value") == "YES";
        }
        const bool unknownAllowed = ReadUnknownTerminalSettings(m_db).allowUnknown;
        // A lock is overlooked on the first pass only: a terminal whose record was there when it
        // connected boots although locked, while one whose record appears during the wait stays
        // until it is unlocked.
        if (found && (!locked || firstPass) && !disabled && modelKnown) break;
        bool choseNow = false;
        // The order decides which text is shown. A disabled terminal whose model is also missing
        // from the catalogue is told only that it is disabled.
        if (disabled)
            SendStatus("This terminal has been disabled on Server " + HostName());
        else if (found && !modelKnown)
            SendStatus("Model " + recordModel + " not in TermCap DB on " + HostName());
        else if (!unknownAllowed)
            SendStatus("Server " + HostName() + " does not allow unknown terminals");
        else if (registered)
        {
            // After registration the row in UnknownTerminals marks the request as open. When it is
            // gone and no bootable record was found, the terminal is told of the cancellation.
            if (!HasUnknownTerminal(m_db, m_mac)) SendStatus("Creation cancelled on Server " + HostName() + ". Please reboot.");
        }
        else
        {
            registered = true;
            choseNow = ResolveUnknownTerminal(model);
        }
        SendRawCode(m_socket, kWait);
        firstPass = false;
        // After a choice that may have made a record the loop looks again at once.
        if (!choseNow) PauseBootSession(m_peer, m_services.timings.holdMs);
    }

    CDataTable modules;
    GetTerminalModuleList(m_db, terminalId, modules);
    CStringArrayEx lines;
    if (!BuildTerminalConfiguration(*m_services.server, terminalId, properties, modules, lines, false)) return -1;
    KeepBootedName(m_services, m_peer, properties, m_mac);
    // Added after the build, so the end mark follows the last configuration line.
    lines.push_back(kDone);
    SendRawCode(m_socket, kConfiguration);
    for (const std::string& line : lines) SendRawString(m_socket, line);
    return 0;
}

int AuthorizeRawTerminal(const BootSessionServices& services, const ConnectionPeer& peer)
{
    return RunBootSession(services, peer, [&](const std::string& mac) { return CRawBootSession(services, peer, mac).Run(); });
}
