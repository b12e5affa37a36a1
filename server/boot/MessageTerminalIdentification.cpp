/*
 * Finds or creates the record of a terminal by its MAC address, the identification step of the
 * message boot session. A terminal without a record is taken once through password and selection,
 * then either registered, auto-created or put in place of an existing terminal. After that
 * IdentifyTerminal polls until a record that is not locked appears. Choices travel as numbers:
 * negative ones are actions, others are ids of groups or terminals from the list last sent.
 */
#include "MessageBootSession.h"

#include "AutoCreateTerminal.h"
#include "BoundStatement.h"
#include "DataTable.h"
#include "ReplacementCandidates.h"
#include "SocketError.h"
#include "TerminalIdentification.h"
#include "TerminalLookups.h"

#include <cstdlib>

namespace {

constexpr uint16_t kSelectionCode = 256;
constexpr uint16_t kNoticeCode = 260;
constexpr uint16_t kPasswordCode = 261;
constexpr uint16_t kWrongPasswordCode = 262;
constexpr uint16_t kRequest = 0x1;
constexpr int64_t kRegister = -1;
constexpr int64_t kAutoCreate = -2;
constexpr int64_t kPrevious = -3;

}  // namespace

int64_t CMessageBootSession::IdentifyTerminal(const std::string& model)
{
    // A record that exists at the start is accepted even when locked. The lock counts only in the
    // loop below, for records that appear or are found while the terminal is held.
    const int64_t known = FindTerminalIdByMac(m_db, m_mac);
    if (known >= 0) return known;
    bool handled = false;
    for (;;)
    {
        const int64_t id = FindTerminalIdByMac(m_db, m_mac);
        if (id >= 0 && !IsTerminalLocked(m_db, id)) return id;
        bool resolvedNow = false;
        // Read on each pass, so a change to the settings reaches a terminal that is already
        // waiting.
        const UnknownTerminalSettings settings = ReadUnknownTerminalSettings(m_db);
        if (!settings.allowUnknown)
            SendStatus("Server " + HostName() + " does not allow unknown terminals");
        else if (handled)
        {
            // Once the dialogue has run, a missing UnknownTerminals row while no usable record
            // exists is reported as a cancelled creation.
            if (!HasUnknownTerminal(m_db, m_mac)) SendStatus("Creation cancelled on Server " + HostName() + ". Please reboot.");
        }
        else
        {
            if (!settings.password.empty()) PromptUnknownTerminalPassword(settings.password);
            handled = true;
            ResolveUnknownTerminal(model);
            resolvedNow = true;
        }
        Check(m_message.SendWait(m_socket));
        // Right after the dialogue a record may already exist, so the next pass looks for it
        // without a pause.
        if (!resolvedNow) PauseBootSession(m_peer, m_services.timings.holdMs);
    }
}

void CMessageBootSession::ResolveUnknownTerminal(const std::string& model)
{
    const int64_t choice = ChooseReplacementTarget();
    if (choice == kRegister)
    {
        AddUnknownTerminal(m_db, m_mac, model);
        SendStatus("Use Corviskline to configure terminal on Server " + HostName());
    }
    else if (choice == kAutoCreate)
        SendStatus("AutoCreated As Terminal " + AutoCreateTerminal(m_db, m_mac, model, nullptr));
    else
        ReplaceTerminal(choice, model);
}

int64_t CMessageBootSession::ChooseReplacementTarget()
{
    int64_t group = 0;
    for (;;)
    {
        const bool autoCreate = IsAutoCreatePossible(m_db);
        CDataTable candidates;
        ListReplacementCandidates(m_db, group, candidates);
        // Only an empty top level skips the question. An empty group is still sent, as its
        // "Previous" entry is the way back.
        if (candidates.GetRowCount() == 0 && group == 0) return autoCreate ? kAutoCreate : kRegister;
        // The list is the host name followed by triples of name, type and id. With one terminal T1
        // of id 7 and no auto-create, the top level reads: host, "Create new Terminal", "", "-1",
        // "T1", "Terminal", "7".
        std::vector<std::string> list = {HostName()};
        if (group == 0)
            list.insert(list.end(), {autoCreate ? "AutoCreate" : "Create new Terminal", "", autoCreate ? "-2" : "-1"});
        else
            list.insert(list.end(), {"Previous", "", "-3"});
        for (int64_t row = 0; row < candidates.GetRowCount(); ++row)
            list.insert(list.end(), {candidates.GetString(row, "Name"), candidates.GetString(row, "Type"),
                                     std::to_string(candidates.GetInt64(row, "Id"))});
        m_message.SetHeader(kSelectionCode, kRequest, 0);
        m_message.SetLength(static_cast<uint32_t>(m_message.PutStringArray(list, 0)));
        Check(m_socket.Send(m_message));
        ReceiveAnswer(kSelectionCode);
        // Text that is not a number becomes 0, which matches none of the actions and is looked up
        // among the candidates like an id.
        const int64_t choice = std::strtoll(m_message.GetPayloadString(true).c_str(), nullptr, 10);
        if (choice == kRegister || choice == kAutoCreate) return choice;
        if (choice == kPrevious)
        {
            CDataTable parent;
            RunBound(m_db, "Select ParentId from Tree where TerminalId=?", {group}, {.result = &parent});
            // Without a parent row the group stays as it is and its list is sent again.
            if (parent.GetRowCount() > 0) group = parent.GetInt64At(0, 0);
            continue;
        }
        const int64_t row = candidates.FindRowInt64("Id", choice);
        // An id that was not in the list just sent is refused, so a terminal that was not offered
        // cannot be replaced.
        if (row < 0) continue;
        if (candidates.GetString(row, "Type") == "Terminal") return choice;
        // Entries of other types are opened: the next pass lists what is below the chosen one.
        group = choice;
    }
}

void CMessageBootSession::PromptUnknownTerminalPassword(const std::string& password)
{
    for (;;)
    {
        Check(m_message.RequestText(m_socket));
        ReceiveAnswer(kPasswordCode);
        if (SameSecret(m_message.GetPayloadString(true), password)) return;
        CountWrongPassword(m_wrongPasswords, m_mac, m_peer);
        Check(m_message.SendRequest(m_socket, kWrongPasswordCode, kRequest));
        // The terminal must acknowledge the refusal before the delay starts and the password is
        // asked for again.
        ReceiveAnswer(kWrongPasswordCode);
        PauseBootSession(m_peer, m_services.timings.wrongPasswordDelayMs);
    }
}

void CMessageBootSession::ReplaceTerminal(int64_t targetId, const std::string& model)
{
    CDataTable rows;
    RunBound(m_db, "Select Attribute, Value from Terminals where TerminalId=? and (Attribute='Model' or Attribute='Name')",
             {targetId}, {.result = &rows});
    std::string oldModel;
    std::string name;
    // The two rows may come in either order, so the attribute decides which string takes the
    // value.
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        (rows.GetString(row, "Attribute") == "Model" ? oldModel : name) = rows.GetString(row, "Value");
    // With a Name row but no Model row the old model is "", which differs from a reported model
    // and so still brings up the notice.
    if (rows.GetRowCount() > 0 && oldModel != model)
    {
        Check(m_message.SendNoticeLines(m_socket, ReplacementNotice(m_db, name, oldModel, model)));
        // The record is changed only after the notice has been acknowledged; a connection lost
        // here leaves it untouched.
        ReceiveAnswer(kNoticeCode);
    }
    ReplaceTerminalRecord(m_db, targetId, m_mac, model);
}
