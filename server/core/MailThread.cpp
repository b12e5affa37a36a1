#include "MailThread.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "EventLog.h"
#include "LogFile.h"
#include "MailMessage.h"
#include "SMTP.h"
#include "ServerStop.h"
#include "SyncServices.h"
#include "platform/Settings.h"

#include <algorithm>

namespace {

constexpr int kDefaultPort = 25;
constexpr int kDefaultTimeoutSeconds = 60;

bool IsMaster() { return GetSyncServices()->IsMaster(); }

// Points the client at the server with the port and time limit of the settings file.
void ConfigureClient(CSMTP& client, const std::string& server)
{
    const int64_t port = GetSettingInt("SMTPPort", kDefaultPort);
    client.SetServer(server, port > 0 && port <= 65535 ? static_cast<int>(port) : kDefaultPort);
    const int64_t seconds = GetSettingInt("SMTPTimeout", kDefaultTimeoutSeconds);
    client.SetTimeout(std::chrono::seconds(seconds > 0 ? seconds : kDefaultTimeoutSeconds));
}

bool HoldsLineBreak(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// The header field of the mail that would let its text add lines to the header or the commands.
const char* UnsafeField(const std::string& from, const std::string& to, const std::string& subject)
{
    if (HoldsLineBreak(from)) return "From";
    if (HoldsLineBreak(to)) return "To";
    if (HoldsLineBreak(subject)) return "Subject";
    return nullptr;
}

// A 5xx refusal will not change by trying again; a 4xx one may.
bool RefusedForGood(const std::vector<CSMTP::Refusal>& refusals)
{
    return std::all_of(refusals.begin(), refusals.end(),
                       [](const CSMTP::Refusal& refusal) { return refusal.reply.starts_with('5'); });
}

}  // namespace

CMailThread::CMailThread(CDBThread& database) : m_database(database), m_launcher(CThreadHandle::Launch) {}

CMailThread::~CMailThread()
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_handle.reset();
}

void CMailThread::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_handle && !m_finished) return;
    m_handle.reset();
    m_stop = false;
    m_finished = false;
    m_wake.Reset();
    int error = 0;
    m_handle = m_launcher([this] { return ThreadProc(); }, &error);
    if (m_handle) return;
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Failed to create e-mail delivery thread\n");
    m_finished = true;
}

void CMailThread::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_wake.Set();
}

void CMailThread::SetIntervals(int passMs, int idleMs)
{
    m_passMs = passMs;
    m_idleMs = idleMs;
}

bool CMailThread::StopRequested() const { return m_stop || ServerStopFlag(); }

bool CMailThread::Wait(int milliseconds)
{
    for (int step = 0; step < milliseconds / 1000; ++step) {
        if (StopRequested()) return false;
        m_wake.Wait(1000);
    }
    return !StopRequested();
}

void CMailThread::LoadSettings()
{
    CBrevaneQuery query;
    query.SetTable("BrevaneConfig", CConstructSql::StatementSelect);
    query.AddColumn("SMTPServer");
    query.AddColumn("SMTPReturnPath");
    query.AddColumn("EmailAddresses");
    CDataTable row;
    query.ExecuteInto(m_database, row);
    if (row.GetRowCount() == 0) return;
    m_server = row.GetString(0, "SMTPServer");
    m_returnPath = row.GetString(0, "SMTPReturnPath");
    m_addresses = row.GetString(0, "EmailAddresses");
}

int CMailThread::ThreadProc()
{
    GetLogFile().Log(LOG_THREADS, "Starting email thread\n");
    bool waiting = true;
    while (waiting) {
        int pause = m_idleMs;
        if (IsMaster()) {
            LoadSettings();
            if (!m_server.empty()) break;
            DropQueue();
            pause = m_passMs;
        }
        waiting = Wait(pause);
    }
    if (waiting) {
        CSMTP client(m_server, kDefaultPort);
        ConfigureClient(client, m_server);
        client.SetStopCheck([this] { return StopRequested(); });
        CMailMessage message;
        for (;;) {
            int pause = m_idleMs;
            if (IsMaster()) {
                if (m_reload.exchange(false)) {
                    LoadSettings();
                    ConfigureClient(client, m_server);
                }
                if (m_server.empty()) DropQueue();
                else DeliverQueue(client, message);
                pause = m_passMs;
            }
            if (!Wait(pause)) break;
        }
        GetLogFile().Log(LOG_THREADS, "Exiting email thread\n");
    }
    m_finished = true;
    return 0;
}

void CMailThread::DeliverQueue(CSMTP& client, CMailMessage& message)
{
    CBrevaneQuery query;
    query.SetTable("EmailMessages", CConstructSql::StatementSelect);
    for (const char* column : {"Id", "From", "To", "Subject", "Body"}) query.AddColumn(column);
    CDataTable rows;
    query.ExecuteInto(m_database, rows);
    for (int64_t row = 0; row < rows.GetRowCount() && !StopRequested(); ++row) {
        const int64_t id = rows.GetInt64(row, "Id");
        const std::string from = rows.GetString(row, "From");
        const std::string to = rows.GetString(row, "To");
        message.From = from.empty() ? m_returnPath : from;
        const std::string recipients = to.empty() ? m_addresses : to;
        message.Subject = rows.GetString(row, "Subject");
        message.Body = rows.GetString(row, "Body");
        const std::string mail = "E-mail " + std::to_string(id);
        if (const char* field = UnsafeField(message.From, recipients, message.Subject)) {
            // It could never be sent: logged once, not on every pass.
            WriteEventLogEntry(EVENTLOG_ERROR_TYPE, mail + " not sent: its " + field +
                                                        " holds a line break or NUL; it is deleted");
            DeleteMail(id);
            continue;
        }
        const std::string identity = message.From + "\n" + recipients + "\n" + message.Subject;
        if (const auto refused = m_refusedMail.find(id); refused != m_refusedMail.end()) {
            if (refused->second == identity) continue;
            m_refusedMail.erase(refused);
        }
        message.ClearRecipients();
        message.AddRecipients(recipients);
        if (!client.Connect()) {
            WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Failed to connect to SMTP server");
            continue;
        }
        const bool sent = client.SendMail(message);
        for (const CSMTP::Refusal& refusal : client.GetRefusals())
            WriteEventLogEntry(EVENTLOG_ERROR_TYPE, mail + ": the SMTP server refused the recipient " +
                                                        refusal.address + ": " + refusal.reply);
        if (!sent) {
            WriteEventLogEntry(EVENTLOG_ERROR_TYPE,
                               "Failed to send e-mail to SMTP server. " + client.GetLastErrorText());
            if (client.AllRecipientsRefused() && RefusedForGood(client.GetRefusals())) {
                m_refusedMail[id] = identity;
                WriteEventLogEntry(EVENTLOG_ERROR_TYPE, mail + " was refused for every recipient; it stays "
                                                               "queued and is not tried again");
            }
            continue;
        }
        DeleteMail(id);
    }
    client.Disconnect();
}

void CMailThread::DeleteMail(int64_t id)
{
    CBrevaneQuery remove;
    remove.SetTable("EmailMessages", CConstructSql::StatementDelete);
    remove.AddWhereInt64("Id", id, "=", "");
    remove.Execute(m_database);
}

void CMailThread::DropQueue()
{
    CBrevaneQuery query;
    query.SetSql("delete from EmailMessages");
    query.Execute(m_database);
}
