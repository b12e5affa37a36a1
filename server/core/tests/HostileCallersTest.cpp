// Calls a console user with few or no rights might try against the real server: each must be
// refused or bounded, and the server must go on serving with both databases intact.
#include "ChangeFetch.h"
#include "IBrevaneEvents30.h"
#include "testing/HostileStatements.h"
#include "testing/AccountsServer.h"
#include "testing/ProcessFigures.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <signal.h>

namespace {

using Account = CAccountsServer::Account;
using Result = ::testing::AssertionResult;
using namespace std::chrono_literals;

Result Ok() { return ::testing::AssertionSuccess(); }
Result Failed() { return ::testing::AssertionFailure(); }

Result Expect(const char* what, int64_t got, int64_t expected)
{
    if (got == expected) return Ok();
    return Failed() << what << ": " << got << ", expected " << expected;
}

// One row of text cells, as a procedure's input bytes.
std::string Input(const std::vector<std::pair<std::string, std::string>>& cells)
{
    CDataTable table;
    for (const auto& cell : cells) table.AddColumn(cell.first, 1);
    table.AddRows(1);
    for (const auto& cell : cells) table.SetString(0, cell.first, cell.second);
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

// The `File` column of a FileList answer.
std::vector<std::string> Listed(CBrevaneClient& client, const std::string& mask)
{
    std::string result;
    client.execute("FileList", Input({{"mask", mask}}), result);
    CDataTable table;
    table.FromBuffer(result);
    std::vector<std::string> names;
    for (int64_t row = 0; row < table.GetRowCount(); ++row) names.push_back(table.GetString(row, "File"));
    return names;
}

// Each change row as "table|name=value|..." over its name/value pairs.
class RowSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>& variant) override
    {
        CDataTable changes;
        if (changes.FromVariant(variant) != 0) return E_FAIL;
        std::lock_guard guard(m_mutex);
        for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
            std::string line = changes.GetString(row, "table");
            for (int pair = 0; pair < 4; ++pair) {
                const std::string name = changes.GetString(row, "DataColumnName_" + std::to_string(pair));
                if (!name.empty())
                    line += "|" + name + "=" + changes.GetString(row, "DataColumnValue_" + std::to_string(pair));
            }
            m_rows.push_back(line);
        }
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT RefreshTree(int32_t value) override
    {
        std::lock_guard guard(m_mutex);
        m_rows.push_back("refreshtree|" + std::to_string(value));
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }

    // Whether a row holding `part` arrives within the time.
    bool WaitFor(const std::string& part, std::chrono::milliseconds limit = 30s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, TestTime(limit), [&] {
            return std::any_of(m_rows.begin(), m_rows.end(),
                               [&](const std::string& row) { return row.find(part) != std::string::npos; });
        });
    }
    std::vector<std::string> Rows()
    {
        std::lock_guard guard(m_mutex);
        return m_rows;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_rows;
};

Result SlotsBelongToTheirSession(CAccountsServer& s)
{
    std::string name = "Corviskline.db";
    uint32_t size = 0, last = 0;
    int32_t id = -1;
    if (s.Admin().download_init(name, size, last, id) != S_OK || id < 0) return Failed() << "no snapshot for the owner";
    std::string data = "kept";
    uint8_t status = 9;
    if (s.Connect().download(id, 1, data, status) != S_OK || status != 3 || !data.empty())
        return Failed() << "another session read block 1: status " << int(status) << ", " << data.size() << " bytes";
    if (s.Admin().download(id, 1, data, status) != S_OK || status > 1 || data.empty())
        return Failed() << "the owner lost its download: status " << int(status);

    auto other = s.LogOn(Account::Admin);
    name = "slot.bin";
    if (s.Admin().upload_init(name, 4, last, id) != S_OK || id < 0) return Failed() << "no upload slot";
    if (other->upload(id, 1, "evil", status) != S_OK || status != 3)
        return Failed() << "another session wrote the upload: status " << int(status);
    if (s.Admin().upload(id, 1, "good", status) != S_OK || status != 1) return Failed() << "the owner's upload failed";
    return Expect("upload kept", CServerProcess::ReadText(s.File("tmp/slot.bin")) == "good", 1);
}

Result DatabaseCopiesGoOnlyToAdministrators(CAccountsServer& s)
{
    std::string result;
    if (s.Admin().execute("BackupConfigurationDirect", Input({{"OutputFile", "nightly.bin"}}), result) != S_OK ||
        !std::filesystem::exists(s.File("nightly.bin")))
        return Failed() << "no backup written";
    std::ofstream(s.File("Corviskline.cfg")) << "[old settings]\n";
    std::ofstream(s.File("plain.bin")) << "plain";
    for (const char* file : {"nightly.bin", "Corviskline.cfg"}) {
        std::string name = file;
        uint32_t size = 0, last = 0;
        int32_t id = -7;
        if (s.Connect().download_init(name, size, last, id) != BREVANE_S_ACCESSDENIED || id != -7)
            return Failed() << file << " offered to a Connect caller";
        name = file;
        if (s.Admin().download_init(name, size, last, id) != S_OK || id < 0)
            return Failed() << file << " refused to an administrator";
    }
    const std::vector<std::string> plain{"plain.bin"}, both{"nightly.bin", "plain.bin"};
    if (Listed(s.Connect(), "*.bin") != plain) return Failed() << "FileList shows the copy to a Connect caller";
    return Expect("FileList of an administrator", Listed(s.Admin(), "*.bin") == both, 1);
}

Result EventsCarryOnlyWhatTheConsoleMayRead(CAccountsServer& s)
{
    std::vector<std::shared_ptr<RowSink>> sinks;
    for (Account account : {Account::Admin, Account::Connect}) {
        sinks.push_back(std::make_shared<RowSink>());
        int32_t cookie = 0;
        if (s.Client(account).Advise(sinks.back(), cookie) != S_OK) return Failed() << "no event stream";
        if (const HRESULT hr = s.Client(account).RegisterForCallbacks("Users", cookie); hr != S_OK)
            return Failed() << "registration answered " << hr;
    }
    if (s.Sql(Account::Admin, "insert into Users (UserId, Attribute, Value) values (900, 'Password', 'scrambled'),"
                              " (900, 'Name', 'ann')") != 0)
        return Failed() << "rows not written";
    const std::string full = "Users|UserId=900|Attribute=Password|Value=scrambled";
    const std::string masked = "Users|UserId=900|Attribute=Password|Value=";
    if (!sinks[0]->WaitFor(full)) return Failed() << "the administrator got no password row";
    if (!sinks[1]->WaitFor("Users|UserId=900|Attribute=Name|Value=ann"))
        return Failed() << "the Connect console got no rows";
    const auto rows = sinks[1]->Rows();
    return Expect("password blanked", std::find(rows.begin(), rows.end(), masked) != rows.end(), 1);
}

// The stream stays open, so the console keeps its connection and shows its own refusal, but it
// carries nothing: no change rows, no tree refresh.
Result WithoutConnectTheStreamHearsNothing(CAccountsServer& s)
{
    const auto none = std::make_shared<RowSink>();
    const auto connect = std::make_shared<RowSink>();
    int32_t noneCookie = 0, connectCookie = 0;
    if (s.NoRights().Advise(none, noneCookie) != S_OK) return Failed() << "no stream for the caller without Connect";
    if (s.Connect().Advise(connect, connectCookie) != S_OK) return Failed() << "no stream for the Connect caller";
    if (s.Admin().RefreshTree() != S_OK) return Failed() << "refresh refused";
    if (s.Sql(Account::Admin, "insert into Terminals (TerminalId, Attribute, Value) values (960, 'Name', 'heard')") != 0)
        return Failed() << "row not written";
    if (s.Connect().RegisterForCallbacks("Terminals", connectCookie) != S_OK ||
        s.NoRights().RegisterForCallbacks("Terminals", noneCookie) == S_OK)
        return Failed() << "registrations not as the rights say";
    if (s.Sql(Account::Admin, "update Terminals set Value = 'heard again' where TerminalId = 960") != 0)
        return Failed() << "row not changed";
    if (!connect->WaitFor("refreshtree") || !connect->WaitFor("Value=heard again"))
        return Failed() << "the Connect caller heard nothing";
    // Anything sent to the other stream would have come by now.
    using namespace std::chrono_literals;
    if (none->WaitFor("|", 2s)) return Failed() << "the caller without Connect heard " << none->Rows().front();
    return Ok();
}

Result WithoutConnectOnlyTheFourAnswer(CAccountsServer& s)
{
    CBrevaneClient& none = s.NoRights();
    std::string text, file = "termcap.db";
    int32_t retcode = 0;
    std::vector<std::string> names;
    uint32_t count = 0, size = 0, last = 0;
    int32_t version = 0, id = 0;
    const std::vector<std::pair<const char*, HRESULT>> refused = {
        {"insert", none.SqlQuery("insert into ConfigurationOverride (ObjectId, Attribute) values (1, 'x')", 0, 1, text,
                                 retcode)},
        {"history", none.HistorySqlQuery("delete from EventHistory", 0, 1, text, retcode)},
        {"batch", none.SqlQueries({"insert into TerminalData (TerminalId) values (1)"}, "", retcode)},
        {"multiple", none.SqlMultipleQueries({"insert into ArpTable (IPAddress) values ('x')"}, text, retcode)},
        {"tables", none.LoadTableList(names, 0)},
        {"execute", none.execute("TerminalServerList", "", text)},
        {"tcl", none.EvalTcl("set x 1", 1, text, retcode)},
        {"refresh", none.RefreshTree()},
        {"last error", none.GetLastErrorMsg(text)},
        {"download", none.download_init(file, size, last, id)},
    };
    for (const auto& [what, hr] : refused)
        if (hr != BREVANE_S_ACCESSDENIED) return Failed() << what << " answered " << hr;
    if (none.Version(version) != S_OK || none.GetConnectionCount(count) != S_OK || none.GetPermissions(names) != S_OK)
        return Failed() << "the permitted calls failed";
    for (const char* table : {"ConfigurationOverride", "TerminalData", "ArpTable"})
        if (s.Value(std::string("select count(*) from ") + table) != "0") return Failed() << table << " written";
    return Ok();
}

Result AuditRowsStayUnlessAnAdministratorRemovesThem(CAccountsServer& s)
{
    if (s.Sql(Account::Connect, "insert into EventHistory (Parameter, Description) values ('Audit', 'kept')", nullptr,
              true) != 0)
        return Failed() << "a Connect caller cannot add an event";
    for (const char* sql : {"delete from EventHistory", "update EventHistory set Description = 'changed'"})
        if (const int32_t rc = s.Sql(Account::Connect, sql, nullptr, true); rc != 23)
            return Failed() << sql << ": " << rc;
    if (s.Value("select Description from EventHistory where Parameter = 'Audit'", true) != "kept")
        return Failed() << "the event changed";
    return Expect("administrator's delete", s.Sql(Account::Admin, "delete from EventHistory where Parameter = 'Audit'",
                                                  nullptr, true),
                  0);
}

Result PasswordsNeedTheModifyUsersRight(CAccountsServer& s)
{
    if (s.Sql(Account::Admin, "insert into Users (UserId, Attribute, Value) values (901, 'Password', 'stored')") != 0)
        return Failed() << "no user";
    std::string result = "kept";
    const std::string input = Input({{"UserId", "901"}, {"Password", "New1"}});
    if (s.Connect().execute("ChangeUserPassword", input, result) != S_OK) return Failed() << "execute failed";
    CDataTable answer;
    answer.FromBuffer(result);
    if (answer.GetRowCount() != 1 || answer.GetString(0, "Result") != "Access Denied")
        return Failed() << "a Connect caller was not told it may not";
    if (s.Value("select Value from Users where UserId = 901 and Attribute = 'Password'") != "stored")
        return Failed() << "the password changed";
    s.Admin().execute("ChangeUserPassword", input, result);
    return Expect("changed by an administrator",
                  s.Value("select Value from Users where UserId = 901 and Attribute = 'Password'") != "stored", 1);
}

Result OnlyTheServerWritesMail(CAccountsServer& s)
{
    const int32_t insert = s.Sql(Account::Connect, "insert into EmailMessages (\"To\", Body) values ('ops', 'x')");
    if (insert != 23) return Failed() << "insert: " << insert;
    return Expect("delete", s.Sql(Account::Connect, "delete from EmailMessages"), 0);
}

Result ReindexNeedsTheAdministerRight(CAccountsServer& s)
{
    if (const int32_t rc = s.Sql(Account::Connect, "REINDEX"); rc != 23) return Failed() << "Connect: " << rc;
    return Expect("administrator", s.Sql(Account::Admin, "REINDEX"), 0);
}

Result TheLastErrorIsTheSessionsOwn(CAccountsServer& s)
{
    auto other = s.LogOn(Account::Connect);
    if (s.Sql(Account::Connect, "select * from NoSuchTable") == 0) return Failed() << "the bad statement ran";
    std::string results;
    int32_t retcode = -1;
    other->SqlQuery("select 1", 0, 1, results, retcode);
    std::string mine, theirs;
    s.Connect().GetLastErrorMsg(mine);
    other->GetLastErrorMsg(theirs);
    if (mine.find("no such table") == std::string::npos) return Failed() << "own error: " << mine;
    return Expect("the other session's error names the table", theirs.find("NoSuchTable") != std::string::npos, 0);
}

Result MissingInputsAnswerInvalidArgument(CAccountsServer& s)
{
    CDataTable one;
    one.AddColumn("Id", 3);
    one.AddRows(1);
    std::string oneColumn, result;
    one.ToBuffer(oneColumn);
    const std::vector<std::pair<const char*, std::string>> calls = {
        {"ModuleList", ""},       {"ClearEventLog", ""},          {"ExecOnTerminal", oneColumn},
        {"ResetSession", oneColumn}, {"TerminateProcess", oneColumn}, {"ResetTerminalSessions", ""},
        {"InstallFile", oneColumn},
    };
    for (const auto& [name, input] : calls)
        if (const HRESULT hr = s.Connect().execute(name, input, result); hr != E_INVALIDARG)
            return Failed() << name << " answered " << hr;
    return Ok();
}

// The table's server bounds results low enough for the multiple-query row to pass it with values
// SQLite still makes, and gives scripts ten minutes, far past any write's wait, unless a caller's
// script is held to its own short time. A request ends after six seconds, well within a script
// row's thirty one-second scripts.
const std::string kTableSettings = "SqlMaxResultBytes=16000000\nTclTimeLimit=" + std::to_string(TestTimeSeconds(600)) +
                                   "\nSqlRequestTimeLimit=" + std::to_string(TestTimeSeconds(6)) + "\n";

// A statement whose rows are the values 0 to count - 1, each running `call`.
std::string RowsOf(const std::string& call, int count)
{
    std::string values;
    for (int i = 0; i < count; ++i) values += (i ? ",(" : "(") + std::to_string(i) + ")";
    return "SELECT count(" + call + ") FROM (VALUES " + values + ")";
}

Result PointerFunctionsAreRefused(CAccountsServer& s)
{
    const struct
    {
        Account account;
        const char* sql;
    } refused[] = {
        {Account::Connect, "SELECT fts3_tokenizer('simple')"},
        {Account::Connect, "SELECT fts3_tokenizer('simple', x'4141414141414141')"},
        {Account::Admin, "SELECT fts3_tokenizer('simple', x'4141414141414141')"},
        {Account::Admin, "SELECT load_extension('libm.so.6')"},
        // Full-text helpers need the administer right.
        {Account::Connect, "SELECT snippet(1)"},
    };
    for (const auto& call : refused) {
        CDataTable rows;
        if (const int32_t rc = s.Sql(call.account, call.sql, &rows); rc != 1 || rows.GetRowCount() != 0)
            return Failed() << call.sql << ": " << rc;
        std::string error;
        s.Client(call.account).GetLastErrorMsg(error);
        if (error.find("not authorized") == std::string::npos) return Failed() << call.sql << ": " << error;
    }
    std::string error;
    s.Sql(Account::Admin, "SELECT snippet(1)");
    s.Admin().GetLastErrorMsg(error);
    return Expect("snippet refused to an administrator", error.find("not authorized") != std::string::npos, 0);
}

Result HugeChangeValuesAreCutAndDispatchGoesOn(CAccountsServer& s)
{
    constexpr int kHugeBytes = 3900000;
    auto sink = std::make_shared<RowSink>();
    int32_t cookie = 0;
    if (s.Admin().Advise(sink, cookie) != S_OK || s.Admin().RegisterForCallbacks("ConfigurationOverride", cookie) != S_OK)
        return Failed() << "no event stream";
    for (int id = 801; id <= 803; ++id)
        if (const int32_t rc = s.Sql(Account::Connect, "insert into ConfigurationOverride (ObjectId, ObjectType) values (" +
                                                           std::to_string(id) + ", printf('%.*c', " +
                                                           std::to_string(kHugeBytes) + ", 'x'))");
            rc != 0)
            return Failed() << "huge row " << id << ": " << rc;
    if (s.Sql(Account::Connect, "insert into ConfigurationOverride (ObjectId, ObjectType) values (804, 'after')") != 0)
        return Failed() << "row after not written";
    if (!sink->WaitFor("ObjectType=after", 30s)) return Failed() << "changes after the huge rows never came";
    const std::string cut = "ObjectType=" + std::string(kChangeValueLength, 'x');
    const auto rows = sink->Rows();
    const auto cutRows = std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
        const size_t at = row.find(cut);
        return at != std::string::npos && (at + cut.size() == row.size() || row[at + cut.size()] == '|');
    });
    if (cutRows != 3) return Failed() << cutRows << " huge rows arrived cut";
    return Expect("bytes the table keeps",
                  std::stoll(s.Value("select min(length(ObjectType)) from ConfigurationOverride where ObjectId < 804")),
                  kHugeBytes);
}

Result MultipleQueriesShareOneResultBudget(CAccountsServer& s)
{
    // Each answer is well within "SqlMaxResultBytes" (16 MB), five together are past it. Few, so that
    // a busy machine makes them well within the request's time limit too.
    const std::string statement = "SELECT printf('%.*c', 3900000, 'x') AS v";
    const struct
    {
        size_t statements;
        int32_t retcode;
    } cases[] = {{3, 0}, {5, 18}};
    for (const auto& c : cases) {
        std::string results;
        int32_t retcode = -1;
        if (s.Connect().SqlMultipleQueries(std::vector<std::string>(c.statements, statement), results, retcode) != S_OK)
            return Failed() << c.statements << " statements: the call failed";
        if (retcode != c.retcode) return Failed() << c.statements << " statements answered " << retcode;
        // Refused: no table keeps its rows.
        if (retcode != 0 && results.size() > 4096) return Failed() << results.size() << " bytes in a refused answer";
    }
    return Ok();
}

// All attempts come from one loopback address here: that they hold up no other address is the
// pacing's own test (rpc); this shows the bound and that sessions are served meanwhile.
Result FailedLogonsArePacedAndBounded(CAccountsServer& s)
{
    const std::string service = CServerProcess::ReadText(s.PamService());
    std::ofstream(s.PamService()) << "auth optional pam_faildelay.so delay=2000000\n" << service;
    constexpr int kAttempts = 8;
    // Connected first, so that the attempts arrive together.
    std::vector<std::unique_ptr<CBrevaneClient>> clients;
    for (int i = 0; i < kAttempts; ++i) {
        clients.push_back(s.Connected());
        if (!clients.back()) return Failed() << "no connection";
    }
    std::atomic<int> finished{0}, refusedAtOnce{0}, toldWhy{0}, accepted{0};
    std::vector<std::thread> attackers;
    for (auto& client : clients)
        attackers.emplace_back([&] {
            const HRESULT hr = client->Logon("daemon", "wrong");
            if (hr == E_FAIL) ++refusedAtOnce;
            if (hr == E_FAIL && client->GetLastErrorText().starts_with(
                                    "too many failed logons from this address, try again in "))
                ++toldWhy;
            if (hr == S_OK) ++accepted;
            ++finished;
        });
    // Once the first attempt is done the others wait their turn, two seconds after each failure;
    // a logged-on session's calls go through meanwhile.
    const auto end = CAccountsServer::Clock::now() + TestTime(30s);
    while (finished == 0 && CAccountsServer::Clock::now() < end) std::this_thread::sleep_for(10ms);
    const int32_t served = s.Sql(Account::Connect, "select count(*) from Terminals");
    const int finishedWhenServed = finished;
    for (auto& attacker : attackers) attacker.join();
    std::ofstream(s.PamService()) << service;
    if (served != 0) return Failed() << "a session's query answered " << served;
    if (accepted != 0) return Failed() << "a wrong password was accepted";
    // One at work and four waiting: attempts past them are refused at once.
    if (refusedAtOnce < 1 || refusedAtOnce > kAttempts - 5) return Failed() << "refused at once: " << refusedAtOnce;
    if (toldWhy != refusedAtOnce) return Failed() << toldWhy << " of " << refusedAtOnce << " refusals told why";
    return Expect("attempts done when the session was served", finishedWhenServed < kAttempts, 1);
}

Result LongFunctionsAreBoundedBeforeTheyRun(CAccountsServer& s)
{
    for (const char* sql : {
             "SELECT length(printf('%.*c', 2000000000, 'x'))",
             "SELECT length(format('%2000000000d', 1))",
             "SELECT length(zeroblob(2000000000))",
             "SELECT length(randomblob(2000000000))",
             "SELECT length(replace(hex(zeroblob(40000000)), '0', '0000'))",
         })
        if (const int32_t rc = s.Sql(Account::Connect, sql); rc != 18) return Failed() << sql << ": " << rc;
    return Ok();
}

Result OneEventStreamPerSession(CAccountsServer& s)
{
    constexpr int kStreams = 20;
    // Shared with the callbacks: the last stream ends after this row, when a later row's stream of
    // the same session replaces it.
    struct Ends
    {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    const auto ends = std::make_shared<Ends>();
    const auto end = [ends](HRESULT, const std::string&) {
        std::lock_guard guard(ends->mutex);
        ++ends->count;
        ends->changed.notify_all();
    };
    std::shared_ptr<RowSink> sink;
    int32_t cookie = 0;
    const auto deadline = CAccountsServer::Clock::now() + TestTime(30s);
    for (int i = 0; i < kStreams; ++i) {
        sink = std::make_shared<RowSink>();
        if (s.Connect().Advise(sink, cookie, end) != S_OK) return Failed() << "stream " << i << " refused";
        // Each new stream of the session ends the one before.
        std::unique_lock lock(ends->mutex);
        if (!ends->changed.wait_until(lock, deadline, [&] { return ends->count == i; }))
            return Failed() << "stream " << i << " opened and " << ends->count << " ended";
    }
    if (s.Connect().RegisterForCallbacks("Terminals", cookie) != S_OK) return Failed() << "the last stream is unknown";
    if (s.Sql(Account::Admin, "insert into Terminals (TerminalId, Attribute, Value) values (950, 'Name', 'last')") != 0)
        return Failed() << "row not written";
    if (!sink->WaitFor("Value=last")) return Failed() << "the last stream heard nothing";
    std::lock_guard guard(ends->mutex);
    return Expect("streams ended", ends->count, kStreams - 1);
}

using Seconds = std::chrono::duration<double>;

// The Connect session sends the hostile call again and again while an administrator writes three
// rows from `firstId` on: no write may wait out a hostile call, and the call must answer `answer`.
Result WritesGoOnBeside(CAccountsServer& s, int firstId, const std::function<int32_t()>& hostile, int32_t answer)
{
    std::atomic<bool> done{false};
    std::atomic<int32_t> last{-1};
    std::thread attacker([&] {
        do last = hostile();
        while (!done);
    });
    Seconds longest{0};
    int32_t written = 0;
    for (int id = firstId; id < firstId + 3; ++id) {
        const auto start = CAccountsServer::Clock::now();
        written |= s.Sql(Account::Admin, "insert into ConfigurationOverride (ObjectId, Attribute) values (" +
                                             std::to_string(id) + ", 'beside')");
        longest = std::max<Seconds>(longest, CAccountsServer::Clock::now() - start);
    }
    done = true;
    attacker.join();
    if (written != 0) return Failed() << "the administrator's writes failed";
    if (last != answer) return Failed() << "the hostile call answered " << last;
    // Unbounded, a call holds the writer for minutes: a script until the server's script time limit
    // (kTableSettings), a long function until it ends, which answers no refusal. A busy disk delays
    // a write by tens of seconds at most.
    if (longest >= Seconds(TestTime(60s))) return Failed() << "a write waited " << longest.count() << " s";
    return Ok();
}

Result FunctionsOfTwoLengthsAreBoundedBeforeTheyRun(CAccountsServer& s)
{
    const std::string trim = "SELECT trim(printf('%.*c', 400000, 'a'), printf('%.*c', 200000, 'é'))";
    if (const int32_t rc = s.Sql(Account::Connect, trim); rc != 18) return Failed() << "trim: " << rc;
    // A statement list runs on the writer. The usual arguments take linear time; SQLite's own
    // trim took seconds a call for these.
    const std::string rowsOfTrim =
        RowsOf("trim(printf('%.*c', 46000, 'a'), printf('%.*c', 45999, 'b') || 'a')", 6);
    const std::pair<std::string, int32_t> calls[] = {
        {"SELECT instr(printf('%.*c', 2400000, 'a'), printf('%.*c', 1200000, 'a') || 'b')", 0},
        {rowsOfTrim, 0},
        {"SELECT printf('%.*c', 2000000, 'a') GLOB '*[ab]' || printf('%.*c', 999, '?') || 'b'", 18},
    };
    int id = 960;
    for (const auto& [sql, answer] : calls) {
        Result beside = WritesGoOnBeside(s, id, [&, sql = sql] {
            int32_t retcode = -1;
            s.Connect().SqlQueries({sql}, "", retcode);
            return retcode;
        }, answer);
        if (!beside) return beside << " (" << sql.substr(0, 60) << ")";
        id += 3;
    }
    return Ok();
}

Result KeptStatementsStaySmall(CAccountsServer& s)
{
    const double before = ResidentMB(s.Process().Pid());
    // Texts this long are the administrator's to send.
    const std::string comment = " /*" + std::string(12 << 20, 'x') + "*/";
    for (int i = 0; i < 4; ++i)
        if (const int32_t rc = s.Sql(Account::Admin, "SELECT " + std::to_string(i) + comment); rc != 0)
            return Failed() << "read " << i << ": " << rc << " " << s.Admin().GetLastErrorText();
    // Texts that fail on a reader are remembered for the writer.
    for (int i = 0; i < 2; ++i) s.Sql(Account::Admin, "SELEC " + std::to_string(i) + comment);
    // Kept whole, a read's text cost three times its size and a failed one its size: 168 MB.
    const double grown = ResidentMB(s.Process().Pid()) - before;
    if (grown >= 80) return Failed() << "resident memory grew by " << grown << " MB";
    return Ok();
}

Result StatementAndPageTablesNeedTheAdministerRight(CAccountsServer& s)
{
    const std::string secret = "select count(*) from Users where Attribute = 'Password' and Value = 'typed-secret'";
    for (int i = 0; i < 3; ++i)
        if (s.Sql(Account::Admin, secret) != 0) return Failed() << "the administrator's read failed";
    for (const char* sql : {"select sql from sqlite_stmt", "select count(*) from sqlite_stmt", "select * from dbstat"})
        if (const int32_t rc = s.Sql(Account::Connect, sql); rc != 23) return Failed() << sql << ": " << rc;
    return Expect("an administrator's read", s.Sql(Account::Admin, "select sql from sqlite_stmt"), 0);
}

Result ScriptsInStatementsHoldTheWriterBriefly(CAccountsServer& s)
{
    const Result one = WritesGoOnBeside(s, 980, [&] {
        CDataTable rows;
        const int32_t rc = s.Sql(Account::Connect, "SELECT tclscript('while 1 {}')", &rows);
        if (rc != 0) return rc;
        return rows.GetRowCount() == 1 && rows.GetStringAt(0, 0) == "time limit exceeded" ? 0 : -2;
    }, 0);
    if (!one) return one;
    // Thirty scripts of a second each: the statement ends at the request's time limit, interrupted
    // (SQLITE_INTERRUPT), where it ran all thirty to their end. (A write waiting behind it meets
    // its own limit.)
    const std::string thirty = RowsOf("tclscript('while 1 {}')", 30);
    if (const int32_t rc = s.Sql(Account::Connect, thirty); rc != 9) return Failed() << "thirty scripts: " << rc;
    return Expect("a write after them", s.Sql(Account::Admin, "insert into ConfigurationOverride (ObjectId, Attribute) "
                                                              "values (990, 'after')"),
                  0);
}

// The text forms SQLite reads as one REPLACE that a second reading of the text could miss: a
// leading or doubled ";", and parameter tokens whose brackets hold ";", "(", a quote or a comment.
std::vector<std::string> ReplaceForms(const std::string& replace)
{
    return {replace,
            ";" + replace,
            "SELECT 1;;" + replace,
            "WITH x AS (SELECT $v(;)) " + replace,
            "WITH x AS (SELECT :v(()) " + replace,
            "WITH x AS (SELECT @v(')) " + replace,
            "WITH x AS (SELECT $v(--)) " + replace,
            "WITH x AS (SELECT :v(/*)) " + replace,
            "WITH x AS (SELECT @v([)) " + replace};
}

// Until the account holds the right named (or none at all, for an empty name); false after a while.
bool WaitForPermission(CAccountsServer& s, Account account, const std::string& name)
{
    const auto holds = [&] {
        const std::vector<std::string> names = s.Permissions(account);
        return name.empty() ? names.empty() : std::find(names.begin(), names.end(), name) != names.end();
    };
    const auto end = CAccountsServer::Clock::now() + TestTime(30s);
    while (!holds()) {
        if (CAccountsServer::Clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A REPLACE deletes the rows in its way, which SQLite's authorizer reports as the insert or update
// alone: a Connect caller (an event's delete needs the administer right) and an Edit-Terminals
// caller (a terminal row's, the Add/Delete Terminals right) delete nothing, whatever the form,
// through a single statement or a statement list.
Result ReplacingRowsNeedsTheDeleteRight(CAccountsServer& s)
{
    if (s.Sql(Account::Admin, "insert into EventHistory (id, Parameter, Description) values (9001, 'Own', 'kept')",
              nullptr, true) != 0)
        return Failed() << "no event of the server's";
    for (const std::string& sql : ReplaceForms("REPLACE INTO EventHistory (id, Parameter, Description) VALUES (9001, 'x', 'y')")) {
        if (const int32_t rc = s.Sql(Account::Connect, sql, nullptr, true); rc != 23)
            return Failed() << sql << ": " << rc;
        int32_t retcode = -1;
        s.Connect().HistorySqlQueries({"", sql}, "", retcode);
        if (retcode != 23) return Failed() << sql << " in a list: " << retcode;
    }
    if (s.Value("select Description from EventHistory where id = 9001", true) != "kept")
        return Failed() << "the event was replaced";

    // The caller without rights is given those of Edit Terminals for a while.
    if (s.Sql(Account::Admin, "insert into Terminals (TerminalId, Attribute, Value) values (4501, 'MAC', 'm'), "
                              "(4502, 'Note', 'n')") != 0 ||
        s.Sql(Account::Admin, "insert into BrevanePermissions (GroupName, Permissions) values ('nogroup', 515)") != 0)
        return Failed() << "no terminals or rights";
    std::string failed;
    if (!WaitForPermission(s, Account::NoRights, "Connect")) failed = "no Edit Terminals rights";
    const std::string moveNote = "UPDATE OR REPLACE Terminals SET TerminalId = 4501, Attribute = 'MAC' "
                                 "WHERE TerminalId = 4502 AND Attribute = 'Note'";
    for (const std::string& sql : ReplaceForms(moveNote)) {
        if (!failed.empty()) break;
        if (const int32_t rc = s.Sql(Account::NoRights, sql); rc != 23) failed = sql + ": " + std::to_string(rc);
        int32_t retcode = -1;
        s.NoRights().SqlQueries({"", sql}, "", retcode);
        if (failed.empty() && retcode != 23) failed = sql + " in a list: " + std::to_string(retcode);
    }
    if (failed.empty() && s.Value("select Value from Terminals where TerminalId = 4501 and Attribute = 'MAC'") != "m")
        failed = "terminal 4501's row was replaced";
    s.Sql(Account::Admin, "delete from BrevanePermissions where GroupName = 'nogroup'");
    if (!WaitForPermission(s, Account::NoRights, "")) return Failed() << "the rights stay";
    if (!failed.empty()) return Failed() << failed;

    if (s.Sql(Account::Admin, "REPLACE INTO EventHistory (id, Parameter, Description) VALUES (9001, 'x', 'mine')",
              nullptr, true) != 0)
        return Failed() << "an administrator may replace";
    return Expect("administrator's delete", s.Sql(Account::Admin, "delete from EventHistory where id = 9001", nullptr,
                                                  true),
                  0);
}

Result OneSessionHoldsAFewDownloadSlots(CAccountsServer& s)
{
    std::filesystem::create_directories(s.File("Reports"));
    const auto download = [&](CBrevaneClient& client, const std::string& file) {
        std::ofstream(s.File(file)) << "report";
        std::string name = file;
        uint32_t size = 0, last = 0;
        int32_t id = -1;
        return client.download_init(name, size, last, id) == S_OK ? id : -2;
    };
    auto greedy = s.LogOn(Account::Connect);
    if (!greedy) return Failed() << "no session";
    constexpr int kAsked = 12;
    int held = 0;
    for (int i = 0; i < kAsked; ++i) held += download(*greedy, "Reports/held" + std::to_string(i) + ".html") >= 0;
    if (held != 8) return Failed() << "one session holds " << held << " of " << kAsked << " slots";
    // The account logs on again and again, each session asking for its share: together they hold
    // the account's share, and a logon past its bound of sessions in use is refused; none in use
    // is ended for it.
    std::vector<std::unique_ptr<CBrevaneClient>> sessions;
    int made = 0;
    for (; made < 34; ++made) {
        auto session = s.LogOn(Account::Connect);
        if (!session) break;
        for (int i = 0; i < 8; ++i)
            download(*session, "Reports/more" + std::to_string(made) + "_" + std::to_string(i) + ".html");
        sessions.push_back(std::move(session));
        // The table's own session stays in use.
        int32_t version = 0;
        if (s.Connect().Version(version) != S_OK) return Failed() << "the session in use was ended";
    }
    if (made >= 16) return Failed() << made << " more sessions of one account";
    int32_t version = 0;
    if (greedy->Version(version) != S_OK) return Failed() << "a session in use was ended for a logon";
    if (download(s.Admin(), "Reports/held0.html") < 0) return Failed() << "the administrator waits";
    std::string name = "Corviskline.db";
    uint32_t size = 0, last = 0;
    int32_t id = -1;
    return Expect("the administrator's database download", s.Admin().download_init(name, size, last, id) == S_OK && id >= 0,
                  1);
}

// The pragma would put SQLite's own like back for every caller: an administrator may not run it,
// and a pattern that takes SQLite's own seconds stays refused on a reader and on the writer.
Result TheLikeBoundHoldsWhateverTheCasePragma(CAccountsServer& s)
{
    const std::string slow = "SELECT printf('%.*c', 2000000, 'a') LIKE '%a' || printf('%.*c', 999, 'a') || 'é'";
    for (const char* pragma : {"PRAGMA case_sensitive_like = ON", "PRAGMA case_sensitive_like = OFF"}) {
        if (const int32_t rc = s.Sql(Account::Admin, pragma); rc != 23) return Failed() << pragma << ": " << rc;
        if (const int32_t rc = s.Sql(Account::Connect, slow); rc != 18) return Failed() << "on a reader: " << rc;
        int32_t retcode = -1;
        s.Connect().SqlQueries({slow}, "", retcode);
        if (retcode != 18) return Failed() << "on the writer: " << retcode;
    }
    return Ok();
}

Result ServerWrittenTablesRefuseCallersWithoutEveryRight(CAccountsServer& s)
{
    for (const char* sql : {
             "insert into VMCommands (ServerId, Command) values (1, 'PowerOff')",
             "update VMCommands set Command = 'PowerOff'",
             "update EmailMessages set Body = 'x'",
         })
        if (const int32_t rc = s.Sql(Account::Connect, sql); rc != 23) return Failed() << sql << ": " << rc;
    return Ok();
}

// `SELECT 1 IN (1,1,...)` of at least `bytes` bytes: SQLite builds over a hundred bytes for each
// byte of it.
std::string LongInList(size_t bytes)
{
    std::string sql = "SELECT 1 IN (1";
    sql.reserve(bytes + 2);
    while (sql.size() < bytes) sql += ",1";
    return sql + ")";
}

Result CallersStatementsAreBoundedInTextProgramAndMemory(CAccountsServer& s)
{
    const struct
    {
        std::string sql;
        const char* told;
    } refused[] = {
        {LongInList(10 << 20), "longer than 1048576 bytes"},
        {LongInList(400000), "more than 250000 program steps"},
        {DoublingTables(18), "bytes of memory"},
    };
    for (const auto& call : refused) {
        const std::string head = call.sql.substr(0, 40);
        if (const int32_t rc = s.Sql(Account::Connect, call.sql); rc != 18) return Failed() << head << ": " << rc;
        std::string error;
        s.Connect().GetLastErrorMsg(error);
        if (error.find(call.told) == std::string::npos) return Failed() << head << ": " << error;
        int32_t retcode = -1;
        s.Connect().SqlQueries({call.sql}, "", retcode);
        if (retcode != 18) return Failed() << head << " on the writer: " << retcode;
        std::string results;
        s.Connect().SqlMultipleQueries({"SELECT 1", call.sql}, results, retcode);
        if (retcode != 18) return Failed() << head << " in a multiple query: " << retcode;
    }
    return Ok();
}

// `count` sessions of `account`; none if one of them could not log on.
std::vector<std::unique_ptr<CBrevaneClient>> Sessions(CAccountsServer& s, Account account, int count)
{
    std::vector<std::unique_ptr<CBrevaneClient>> sessions;
    for (int i = 0; i < count; ++i) {
        auto session = s.LogOn(account);
        if (!session) return {};
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// Sessions of a caller without the administer right loop statements that run to the time limit on
// the writer; each administrator's write beside them is answered, while they still loop.
Result LowRightLoopsLetTheAdministratorWrite(CAccountsServer& s)
{
    const std::string endless = EndlessRead();
    constexpr int kLoops = 3;
    const auto sessions = Sessions(s, Account::Connect, kLoops);
    if (sessions.empty()) return Failed() << "no session";
    std::atomic<bool> done{false};
    std::atomic<int> interrupted{0}, other{0}, calls{0};
    std::vector<std::thread> loops;
    for (auto& session : sessions)
        loops.emplace_back([&, client = session.get()] {
            while (!done) {
                int32_t retcode = -1;
                ++calls;
                client->SqlQueries({endless}, "", retcode);
                ++(retcode == 9 ? interrupted : other);
            }
        });
    // Every loop has sent its first statement.
    const auto end = CAccountsServer::Clock::now() + TestTime(30s);
    while (calls < kLoops && CAccountsServer::Clock::now() < end) std::this_thread::sleep_for(10ms);
    std::string failed;
    for (int id = 1000; id < 1006 && failed.empty(); ++id)
        if (const int32_t rc = s.Sql(Account::Admin, "insert into ConfigurationOverride (ObjectId, Attribute) values (" +
                                                         std::to_string(id) + ", 'beside loops')");
            rc != 0)
            failed = "write " + std::to_string(id) + " answered " + std::to_string(rc);
    // The loops' calls still on their way when the writes were done.
    const int running = calls - interrupted - other;
    done = true;
    for (auto& loop : loops) loop.join();
    if (!failed.empty()) return Failed() << failed;
    if (other != 0) return Failed() << other << " looped statements answered other than 9";
    return Expect("the writes were answered while the loops ran", running > 0, 1);
}

// Sessions without the administer right loop one endless write through SqlQuery, the same text
// each time, so that its statement is kept prepared between calls. While another session's call
// waits for the writer, each call ends at its turn and its session is told so; the
// administrator's write of one text, sent again and again too, goes through beside them.
Result KeptWritesEndAtTheirTurn(CAccountsServer& s)
{
    const std::string endless = "INSERT INTO Locks ([table], object) SELECT 'kept', count(*) FROM sqlite_master a, "
                                "sqlite_master b, sqlite_master c, sqlite_master d, sqlite_master e, sqlite_master f, "
                                "sqlite_master g, sqlite_master h";
    constexpr int kLoops = 2;
    const auto sessions = Sessions(s, Account::Connect, kLoops);
    if (sessions.empty()) return Failed() << "no session";
    struct Answer
    {
        int32_t retcode;
        std::string error;
    };
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::vector<Answer>> answers(kLoops);
    std::atomic<bool> done{false};
    std::vector<std::thread> loops;
    for (int i = 0; i < kLoops; ++i)
        loops.emplace_back([&, i, client = sessions[size_t(i)].get()] {
            while (!done) {
                std::string results, error;
                int32_t retcode = -1;
                client->SqlQuery(endless, 0, 1, results, retcode);
                client->GetLastErrorMsg(error);
                std::lock_guard lock(mutex);
                answers[size_t(i)].push_back({retcode, error});
                answered.notify_all();
            }
        });
    std::string failed;
    for (int i = 0; i < 3 && failed.empty(); ++i)
        if (const int32_t rc = s.Sql(Account::Admin, "update ConfigurationOverride set Attribute = 'beside kept' "
                                                     "where ObjectId = 1000");
            rc != 0)
            failed = "the administrator's write answered " + std::to_string(rc);
    {
        std::unique_lock lock(mutex);
        const bool enough = answered.wait_for(lock, TestTime(120s), [&] {
            // Past each session's third call, its statement kept prepared.
            return std::all_of(answers.begin(), answers.end(), [](const std::vector<Answer>& each) { return each.size() > 3; });
        });
        if (!enough && failed.empty()) failed = "the sessions' calls were not answered";
    }
    done = true;
    for (auto& loop : loops) loop.join();
    if (!failed.empty()) return Failed() << failed;
    // Each session's last call may have run alone, to the time limit.
    for (auto& each : answers) {
        each.pop_back();
        for (const Answer& answer : each)
            if (answer.retcode != 9 || answer.error.find("end of its turn") == std::string::npos)
                return Failed() << "a kept write answered " << answer.retcode << ": " << answer.error;
    }
    return Ok();
}

// A low-right caller's statement that takes long to prepare holds the writer no longer than a
// turn: the administrator's writes sent while it is being prepared are all answered.
Result SlowPreparationLetsTheAdministratorWrite(CAccountsServer& s)
{
    auto session = s.LogOn(Account::Connect);
    if (!session) return Failed() << "no session";
    const std::string slow = SlowToPrepare();
    std::atomic<bool> sent{false}, answered{false};
    int32_t retcode = -1;
    std::thread caller([&] {
        sent = true;
        session->SqlQueries({slow}, "", retcode);
        answered = true;
    });
    const auto end = CAccountsServer::Clock::now() + TestTime(30s);
    while (!sent && CAccountsServer::Clock::now() < end) std::this_thread::sleep_for(10ms);
    std::string failed;
    int writes = 0;
    for (; !answered && failed.empty(); ++writes)
        if (const int32_t rc = s.Sql(Account::Admin, "UPDATE ConfigurationOverride SET Attribute = 'beside' WHERE ObjectId = -1");
            rc != 0)
            failed = "write " + std::to_string(writes) + " answered " + std::to_string(rc);
    caller.join();
    if (!failed.empty()) return Failed() << failed;
    return Expect("the slow statement ran", retcode == 0, 0);
}

// As many low-right sessions as there are readers loop reads that run to the time limit, on the
// configuration and the history database; the administrator's reads beside them are answered while
// every looped read still runs.
Result LowRightReadsLetTheAdministratorRead(CAccountsServer& s)
{
    const std::string endless = EndlessRead();
    constexpr int kLoops = 8;
    // Far more than an administrator's reads take while a reader is free for them, and far fewer
    // than fit in the looped reads' time.
    constexpr int kReads = 100;
    const auto sessions = Sessions(s, Account::Connect, kLoops);
    if (sessions.empty()) return Failed() << "no session";
    for (const bool history : {false, true}) {
        std::atomic<bool> done{false};
        std::atomic<int> sent{0}, ended{0};
        std::vector<std::thread> loops;
        for (auto& session : sessions)
            loops.emplace_back([&, client = session.get()] {
                while (!done) {
                    std::string results;
                    int32_t retcode = -1;
                    ++sent;
                    if (history)
                        client->HistorySqlQuery(endless, 0, 1, results, retcode);
                    else
                        client->SqlQuery(endless, 0, 1, results, retcode);
                    ++ended;
                }
            });
        const auto end = CAccountsServer::Clock::now() + TestTime(30s);
        while (sent < kLoops && CAccountsServer::Clock::now() < end) std::this_thread::sleep_for(10ms);
        std::string failed;
        for (int read = 0; read < kReads && failed.empty(); ++read)
            if (const int32_t rc = s.Sql(Account::Admin, "SELECT count(*) FROM sqlite_master", nullptr, history); rc != 0)
                failed = "read " + std::to_string(read) + " answered " + std::to_string(rc);
        const int endedMeanwhile = ended;
        done = true;
        for (auto& loop : loops) loop.join();
        if (!failed.empty()) return Failed() << (history ? "history: " : "") << failed;
        if (endedMeanwhile != 0)
            return Failed() << (history ? "history: " : "") << endedMeanwhile << " looped reads ended first";
    }
    return Ok();
}

struct HostileCall
{
    const char* what;
    Result (*refused)(CAccountsServer&);
};

const HostileCall kCalls[] = {
    {"transfer slots belong to the session that opened them", SlotsBelongToTheirSession},
    {"database copies and the old configuration go only to administrators", DatabaseCopiesGoOnlyToAdministrators},
    {"events carry only what the console's caller may read", EventsCarryOnlyWhatTheConsoleMayRead},
    {"a caller without Connect may only ask who it is", WithoutConnectOnlyTheFourAnswer},
    {"audit rows are removed only by administrators", AuditRowsStayUnlessAnAdministratorRemovesThem},
    {"a user's password needs the right to modify users", PasswordsNeedTheModifyUsersRight},
    {"only the server writes mail", OnlyTheServerWritesMail},
    {"REINDEX needs the administer right", ReindexNeedsTheAdministerRight},
    {"the last error is the session's own", TheLastErrorIsTheSessionsOwn},
    {"missing procedure inputs answer the invalid-argument code", MissingInputsAnswerInvalidArgument},
    {"functions that take or give pointers are refused", PointerFunctionsAreRefused},
    {"huge change values are cut and dispatch goes on", HugeChangeValuesAreCutAndDispatchGoesOn},
    {"the statements of a multiple query share one result budget", MultipleQueriesShareOneResultBudget},
    {"failed logons are paced and bounded", FailedLogonsArePacedAndBounded},
    {"functions that run long in one call are bounded before they run", LongFunctionsAreBoundedBeforeTheyRun},
    {"one event stream per session", OneEventStreamPerSession},
    {"functions whose work is the product of two lengths are bounded and hold no writes",
     FunctionsOfTwoLengthsAreBoundedBeforeTheyRun},
    {"kept statements stay small", KeptStatementsStaySmall},
    {"the statement and page tables need the administer right", StatementAndPageTablesNeedTheAdministerRight},
    {"a script in a statement holds the writer briefly", ScriptsInStatementsHoldTheWriterBriefly},
    {"replacing rows needs the delete right", ReplacingRowsNeedsTheDeleteRight},
    {"a caller without Connect hears nothing on its event stream", WithoutConnectTheStreamHearsNothing},
    {"the like bound holds whatever the case pragma", TheLikeBoundHoldsWhateverTheCasePragma},
    {"tables only the server writes refuse callers without every right", ServerWrittenTablesRefuseCallersWithoutEveryRight},
    {"a caller's statement is bounded in its text, its program and its memory",
     CallersStatementsAreBoundedInTextProgramAndMemory},
    {"low-right sessions looping statements to the limit let the administrator write",
     LowRightLoopsLetTheAdministratorWrite},
    // Last: it leaves the account holding its bound of sessions in use.
    {"one session and one account hold a few download slots", OneSessionHoldsAFewDownloadSlots},
};

// Rows whose sessions of one account, many at once, would leave the table above too few of its bound.
const HostileCall kBesideCalls[] = {
    {"a kept write ends at its turn and says so", KeptWritesEndAtTheirTurn},
    {"low-right sessions holding the readers let the administrator read", LowRightReadsLetTheAdministratorRead},
    {"a statement slow to prepare lets the administrator write", SlowPreparationLetsTheAdministratorWrite},
};

TEST(HostileCallers, EachCallIsRefusedAndTheServerStillServes)
{
    // The server gives freed memory back at once: what a sanitizer holds back of it is not what the
    // kept-statements row measures.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0").c_str(), 1);
    CAccountsServer server(kTableSettings);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.Permissions(Account::NoRights), std::vector<std::string>{});
    const std::vector<std::string> admin = server.Permissions(Account::Admin);
    EXPECT_NE(std::find(admin.begin(), admin.end(), "Brevane Administration"), admin.end());
    for (const auto& call : kCalls) {
        SCOPED_TRACE(call.what);
        EXPECT_TRUE(call.refused(server));
        ASSERT_TRUE(server.StillServes());
    }
}

TEST(HostileCallers, LowRightCallersLetTheAdministratorThrough)
{
    CAccountsServer server(kTableSettings);
    ASSERT_TRUE(server.Start());
    for (const auto& call : kBesideCalls) {
        SCOPED_TRACE(call.what);
        EXPECT_TRUE(call.refused(server));
        ASSERT_TRUE(server.StillServes());
    }
}

// Low-right statements that each keep tens of megabytes while they run to the time limit, on the
// configuration database's readers, leave too little of the bound all such callers share for one
// more on the history database, which alone fits its own budget; once they end it fits again.
TEST(HostileCallers, LowRightStatementsShareOneMemoryBound)
{
    CAccountsServer server("SqlMaxMemoryBytes=100663296\nSqlMaxCallersMemoryBytes=134217728\nSqlRequestTimeLimit=" +
                           std::to_string(TestTimeSeconds(6)) + "\n");
    ASSERT_TRUE(server.Start());
    const std::string probe = "SELECT length(randomblob(60000000))";
    ASSERT_EQ(server.Sql(Account::Connect, probe, nullptr, true), 0);
    // The subquery's value is kept for the whole run.
    const std::string holder = EndlessRead("t0.name <> (SELECT randomblob(30000000))");
    constexpr int kHolders = 3;
    const auto sessions = Sessions(server, Account::Connect, kHolders);
    ASSERT_FALSE(sessions.empty());
    std::atomic<bool> done{false};
    std::vector<std::thread> holders;
    for (auto& session : sessions)
        holders.emplace_back([&, client = session.get()] {
            while (!done) {
                std::string results;
                int32_t retcode = -1;
                client->SqlQuery(holder, 0, 1, results, retcode);
            }
        });
    // Refused as soon as the holders have taken their memory.
    std::string error;
    const auto end = CAccountsServer::Clock::now() + TestTime(30s);
    while (error.empty() && CAccountsServer::Clock::now() < end)
        if (server.Sql(Account::Connect, probe, nullptr, true) == 18) server.Connect().GetLastErrorMsg(error);
    done = true;
    for (auto& thread : holders) thread.join();
    EXPECT_NE(error.find("134217728 bytes of memory together"), std::string::npos) << error;
    EXPECT_EQ(server.Sql(Account::Connect, probe, nullptr, true), 0);
}

// A statement that takes SQLite many seconds to prepare: the parser refuses it for its 2,000,000
// terms only once it has read them all.
std::string ManyUnions()
{
    std::string sql = "SELECT 0";
    sql.reserve(41 << 20);
    for (int i = 1; i <= 2000000; ++i) sql += " UNION SELECT " + std::to_string(i);
    return sql;
}

// The administrator's statements are not bounded: the list a low-right caller is refused for its
// program runs to its end, however long the machine takes (no request time limit here).
TEST(HostileCallers, TheAdministratorsStatementsAreNotBounded)
{
    CAccountsServer server("SqlRequestTimeLimit=0\n");
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.Sql(Account::Admin, LongInList(400000)), 0);
}

// The time limit reaches a statement while it is prepared, on a reader and on the writer alike
// (prepared to its end, it answers SQLite's refusal of its size).
TEST(HostileCallers, TheTimeLimitReachesPreparation)
{
    CAccountsServer server("SqlRequestTimeLimit=1\n");
    ASSERT_TRUE(server.Start());
    const std::string slow = ManyUnions();
    EXPECT_EQ(server.Sql(Account::Admin, slow), 9);
    int32_t retcode = -1;
    server.Admin().SqlQueries({slow}, "", retcode);
    EXPECT_EQ(retcode, 9);
    EXPECT_TRUE(server.StillServes());
}

// Statements that would run forever (no request time limit) end when the server stops: one of many
// small steps, and ones whose every row is one long call (a script, SQLite's own trim near the
// bound), which never stop between rows long enough.
TEST(HostileCallers, AStopInterruptsCallersStatements)
{
    // The database lines of the log say when each statement's preparation begins.
    CAccountsServer server("SqlRequestTimeLimit=0\nLogOutput=8\n");
    ASSERT_TRUE(server.Start());
    const std::string endless = EndlessRead();
    // Rows without end for this test: a third power of the schema's rows. Each trim's text names its
    // row's kind, so SQLite cannot work it out once for all rows.
    const std::string rows = " FROM sqlite_master a, sqlite_master b, sqlite_master c";
    const std::string trims =
        "SELECT count(trim(printf('%.*c', 10000, 'a') || a.type, printf('%.*c', 1000, 'é') || 'a'))" + rows;
    const std::string scripts = "SELECT count(tclscript('while 1 {}'))" + rows;
    auto writerSession = server.LogOn(Account::Connect);
    auto trimSession = server.LogOn(Account::Connect);
    auto prepareSession = server.LogOn(Account::Admin);
    ASSERT_TRUE(writerSession && trimSession && prepareSession);
    const std::string slow = ManyUnions();
    const size_t logged = server.Process().LogText().size();
    // The log names each statement by its first bytes.
    const auto preparing = [&](const char* user, const std::string& text) {
        return server.Process().WaitForLog("Preparing a statement of " + std::string(user) + ": " + text.substr(0, 40),
                                           logged);
    };
    // The log without the long statement's text, which its error line repeats.
    const auto shortLog = [&] {
        std::istringstream lines(server.Process().LogText());
        std::string text;
        for (std::string line; std::getline(lines, line);) text += line.substr(0, 200) + "\n";
        return text;
    };
    std::atomic<int32_t> read{-1}, trimmed{-1}, listed{-1}, prepared{-1};
    // One still being prepared.
    std::thread preparer([&] {
        std::string results;
        int32_t retcode = -1;
        prepareSession->SqlQuery(slow, 0, 1, results, retcode);
        prepared = retcode;
    });
    // Its text received and its preparation begun before the others start.
    const bool slowBegun = preparing("root", slow);
    std::thread reader([&] { read = server.Sql(Account::Connect, endless); });
    std::thread trimmer([&] {
        std::string results;
        int32_t retcode = -1;
        trimSession->SqlQuery(trims, 0, 1, results, retcode);
        trimmed = retcode;
    });
    std::thread writer([&] {
        int32_t retcode = -1;
        writerSession->SqlQueries({scripts}, "", retcode);
        listed = retcode;
    });
    // Each of them on its way in the server.
    const bool begun = slowBegun && preparing("daemon", endless) && preparing("daemon", trims) && preparing("daemon", scripts);
    server.Process().Signal(SIGTERM);
    const std::optional<int> code = server.Process().Wait(60s);
    // A server that did not end takes the calls with it.
    if (!code) server.Process().Signal(SIGKILL);
    reader.join();
    trimmer.join();
    writer.join();
    preparer.join();
    EXPECT_TRUE(begun) << shortLog();
    EXPECT_EQ(code, std::optional<int>(0)) << shortLog();
    EXPECT_EQ(prepared.load(), 9);
    // Each caller is told its statement was interrupted (SQLITE_INTERRUPT).
    EXPECT_EQ(read.load(), 9);
    EXPECT_EQ(trimmed.load(), 9);
    EXPECT_EQ(listed.load(), 9);
}

}  // namespace
