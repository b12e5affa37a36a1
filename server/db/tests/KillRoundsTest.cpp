// A helper process writes through the database threads, upgrades an old file or restores one, and
// is killed with SIGKILL at random moments. Afterwards the file opens, is intact, holds every change
// the helper reported as done, and an upgrade or restore is there whole or not at all.
// BREVANE_KILL_ROUNDS (rounds per kind) and BREVANE_KILL_SEED make longer or repeated runs.
#include "BVDB.h"
#include "BVHistDB.h"
#include "DBRequests.h"
#include "OldVersionFixtures.h"
#include "RawDb.h"
#include "testing/BuildPath.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

extern char** environ;

namespace {

using namespace std::chrono;

int RoundsPerKind()
{
    const char* rounds = std::getenv("BREVANE_KILL_ROUNDS");
    return rounds ? std::max(1, std::atoi(rounds)) : 5;
}

unsigned KillSeed()
{
    static const unsigned seed = [] {
        const char* given = std::getenv("BREVANE_KILL_SEED");
        return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device()();
    }();
    return seed;
}

// The helper process, its stdout a pipe whose complete lines are collected.
class CKillWriter
{
public:
    explicit CKillWriter(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_read = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> all{KILL_WRITER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
    }
    ~CKillWriter()
    {
        Kill();
        close(m_read);
    }

    // Collects lines until one starts with `prefix`, the process ends or the time is up.
    bool ReadUntil(const std::string& prefix, milliseconds limit)
    {
        const auto end = steady_clock::now() + limit;
        for (;;) {
            for (size_t i = m_checked; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) {
                    m_checked = i + 1;
                    return true;
                }
            m_checked = m_lines.size();
            const auto left = duration_cast<milliseconds>(end - steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
    }
    void ReadFor(milliseconds time) { ReadUntil("\n", time); }

    // SIGKILL, then every line written before it.
    void Kill()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        while (ReadSome(-1)) {}
    }

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    // False at the end of the pipe or when nothing came in time.
    bool ReadSome(int timeoutMs)
    {
        pollfd waiting{m_read, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(m_read, buffer, sizeof buffer);
        if (got <= 0) return false;
        m_partial.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = m_partial.find('\n')) != std::string::npos; m_partial.erase(0, end + 1))
            m_lines.push_back(m_partial.substr(0, end));
        return true;
    }

    pid_t m_pid = -1;
    int m_read = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
    size_t m_checked = 0;
};

// Every table of the file, its rows in row-id order.
std::map<std::string, TextRows> Dump(const std::string& path)
{
    CPlainDb file(path);
    std::map<std::string, TextRows> tables;
    for (const std::string& table : ReadColumn(file.Handle(), "select name from sqlite_master where type='table'"))
        tables[table] = ReadRows(file.Handle(), "select * from \"" + table + "\" order by rowid");
    return tables;
}

template <class Database>
int OpenAndClose(const std::string& path)
{
    Database db;
    db.SetFileName(path);
    const int rc = db.Open();
    db.Close();
    return rc;
}

// Values are "<round>.<step>": a kill between a commit and its report may leave a later value.
std::pair<long, long> Order(const std::string& value)
{
    const size_t dot = value.find('.');
    if (dot == std::string::npos) return {-1, -1};
    return {std::atol(value.c_str()), std::atol(value.c_str() + dot + 1)};
}

struct WrittenKind
{
    const char* mode;
    const char* file;
    const char* select;  // id and value of every row the helper writes
    const char* table;   // the table's name in the change records
};

class KillFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::cout << "kill rounds: seed " << KillSeed() << " (BREVANE_KILL_SEED), " << RoundsPerKind()
                  << " rounds (BREVANE_KILL_ROUNDS)" << std::endl;
        m_random.seed(KillSeed());
    }

    // The helper started, allowed to run a random time within `span` after it is ready, and killed.
    std::vector<std::string> RunAndKill(const std::vector<std::string>& args, milliseconds span)
    {
        CKillWriter writer(args);
        EXPECT_TRUE(writer.ReadUntil("ready", seconds(60))) << args[0] << " never got ready";
        writer.ReadFor(milliseconds(m_random() % (span.count() + 1)));
        writer.Kill();
        return writer.Lines();
    }

    CScratchDir m_folder;
    std::mt19937 m_random;
};

class KillRounds : public KillFixture, public ::testing::WithParamInterface<WrittenKind>
{
};

TEST_P(KillRounds, EveryReportedChangeSurvivesAndTheFileOpensIntact)
{
    const WrittenKind& kind = GetParam();
    const std::string path = m_folder.File(kind.file);
    const bool history = std::string(kind.mode) == "history";
    std::map<int64_t, std::string> reported;
    for (int round = 0; round < RoundsPerKind(); ++round) {
        // Ids of their own per round: a killed round may have committed rows it did not report.
        const int64_t firstId = (round + 1) * 1000000;
        const unsigned seed = m_random();
        bool wroteThisRound = false;
        for (const std::string& line : RunAndKill({kind.mode, path, std::to_string(firstId), std::to_string(round), std::to_string(seed)},
                                                   milliseconds(400))) {
            std::istringstream fields(line);
            int64_t id = 0;
            std::string value;
            if (fields >> id >> value) {
                reported[id] = value;
                wroteThisRound = true;
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(reported.size()) + " changes reported");
        std::cout << kind.mode << " round " << round << ": " << reported.size() << " rows reported so far" << std::endl;

        // The helper's database thread runs the file in WAL mode: a kill after a write leaves the WAL
        // file behind (one killed before its first write may not have made it yet).
        if (wroteThisRound) {
            EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
        }
        ASSERT_EQ(history ? OpenAndClose<CBVHistDB>(path) : OpenAndClose<CBVDB>(path), 0);
        CPlainDb file(path);
        ASSERT_EQ(ReadValue(file.Handle(), "PRAGMA integrity_check"), "ok");
        std::map<int64_t, std::string> stored;
        for (const auto& row : ReadRows(file.Handle(), kind.select)) stored[std::atoll(row[0].c_str())] = row[1];
        std::set<std::string> recorded;
        for (const auto& id : ReadColumn(file.Handle(), std::string("select DataColumnValue_0 from triggerdata where \"table\"='") + kind.table + "'"))
            recorded.insert(id);
        for (const auto& [id, value] : reported) {
            ASSERT_TRUE(stored.count(id)) << "reported row " << id << " is missing";
            EXPECT_GE(Order(stored[id]), Order(value)) << "row " << id << " lost its value " << value;
            EXPECT_TRUE(recorded.count(std::to_string(id))) << "row " << id << " has no change record";
        }
        EXPECT_EQ(ReadValue(file.Handle(), "select count(*) from triggerdata where \"table\" is null or operation is null"), "0")
            << "a change record is half written";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, KillRounds,
                         ::testing::Values(WrittenKind{"config", "Corviskline.db",
                                                       "select TerminalId, Value from Terminals where Attribute='Kill'", "Terminals"},
                                           WrittenKind{"config-readers", "Readers.db",
                                                       "select TerminalId, Value from Terminals where Attribute='Kill'", "Terminals"},
                                           WrittenKind{"history", "CKHistory.db", "select id, Value from EventHistory", "EventHistory"}),
                         [](const auto& info) {
                             std::string name = info.param.mode;
                             std::erase(name, '-');
                             return name;
                         });

using KillWhole = KillFixture;

// The helper's job done without a kill, timed, and the file as it then is.
template <class Job>
std::pair<milliseconds, std::map<std::string, TextRows>> Reference(const std::string& path, Job job)
{
    const auto start = steady_clock::now();
    EXPECT_EQ(job(), 0);
    return {duration_cast<milliseconds>(steady_clock::now() - start), Dump(path)};
}

TEST_F(KillWhole, AnUpgradeIsThereWholeOrNotAtAll)
{
    // Per old version: its file, and how long its upgrade takes and what it leaves.
    std::map<int, std::pair<milliseconds, std::map<std::string, TextRows>>> references;
    for (int round = 0; round < RoundsPerKind(); ++round) {
        const int version = 1 + static_cast<int>(m_random() % 8);
        SCOPED_TRACE("round " + std::to_string(round) + ", version " + std::to_string(version));
        const std::string old = m_folder.File("v" + std::to_string(version) + ".db");
        if (!references.count(version)) {
            WriteOldVersionFile(old, version);
            const std::string reference = m_folder.File("reference.db");
            std::filesystem::remove(reference);
            std::filesystem::copy_file(old, reference);
            references[version] = Reference(reference, [&] { return OpenAndClose<CBVDB>(reference); });
        }
        const auto& [took, upgraded] = references[version];
        const std::string path = m_folder.File("killed" + std::to_string(round) + ".db");
        std::filesystem::copy_file(old, path);
        const auto before = Dump(path);

        RunAndKill({"upgrade", path}, took * 2);
        const auto after = Dump(path);
        std::cout << "upgrade round " << round << " (version " << version << "): killed "
                  << (after == before ? "before its commit" : "after its commit") << std::endl;
        EXPECT_TRUE(after == before || after == upgraded) << "the file mixes the old and the new schema";
        ASSERT_EQ(OpenAndClose<CBVDB>(path), 0);
        EXPECT_EQ(Dump(path), upgraded);
    }
}

TEST_F(KillWhole, ARestoreIsThereWholeOrNotAtAll)
{
    // A restore reads only from the staging folder beside the database.
    std::filesystem::create_directories(m_folder.File("tmp"));
    const std::string source = m_folder.File("tmp/backup.db");
    WriteOldVersionFile(source, 5);
    ASSERT_EQ(OpenAndClose<CBVDB>(source), 0);
    const std::string live = m_folder.File("live.db");
    {
        CBVDB db;
        db.SetFileName(live);
        ASSERT_EQ(db.Open(), 0);
        ASSERT_EQ(Exec(db.GetHandle(), "insert into Terminals (TerminalId,Attribute,Value) values (99,'Name','live');"
                                       "insert into Tree values (99,0);"),
                  SQLITE_OK);
    }
    for (int round = 0; round < RoundsPerKind(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string reference = m_folder.File("reference.db");
        std::filesystem::remove(reference);
        std::filesystem::copy_file(live, reference);
        const auto [took, restored] = Reference(reference, [&] {
            CBVDB db;
            db.SetFileName(reference);
            const int rc = db.Open();
            return rc != 0 ? rc : db.RestoreDatabase(source, kAllRights);
        });
        const std::string path = m_folder.File("killed" + std::to_string(round) + ".db");
        std::filesystem::copy_file(live, path);
        const auto before = Dump(path);

        RunAndKill({"restore", path, source}, took * 2);
        const auto after = Dump(path);
        std::cout << "restore round " << round << ": killed " << (after == before ? "before its commit" : "after its commit")
                  << std::endl;
        EXPECT_TRUE(after == before || after == restored) << "the file mixes the old and the restored rows";
        EXPECT_EQ(OpenAndClose<CBVDB>(path), 0);
    }
}

// A copy's install over a file in WAL mode with writes still in its log: the file holds the old or
// the new configuration, and a kept copy that is there (renamed into place once whole) holds the
// old one whole, whether the log was written back and the file copied as it lies or not.
TEST_F(KillWhole, ACopysInstallLeavesTheOldOrTheNewAndAKeptCopyWholeOrNone)
{
    std::filesystem::create_directories(m_folder.File("tmp"));
    const std::string source = m_folder.File("tmp/copy.db");
    WriteOldVersionFile(source, 5);
    ASSERT_EQ(OpenAndClose<CBVDB>(source), 0);
    const std::string live = m_folder.File("live.db");
    ASSERT_EQ(OpenAndClose<CBVDB>(live), 0);
    const auto install = [&](const std::string& path, const std::string& kept) {
        CBVDB db;
        db.SetFileName(path);
        std::string prepared;
        if (const int rc = db.Open(); rc != 0) return rc;
        if (const int rc = CBVDB::PrepareCopy(path, source, prepared); rc != 0) return rc;
        DBInstallCopyRequest request{prepared, kAllRights, kept};
        return db.InstallCopy(request);
    };
    for (int round = 0; round < RoundsPerKind(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = m_folder.File("killed" + std::to_string(round) + ".db");
        const std::string kept = path + ".kept";
        std::filesystem::copy_file(live, path);
        // Held open so the log outlives the writes that fill it, as the server's connections do.
        CPlainDb holder(path);
        ASSERT_EQ(Exec(holder.Handle(), "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                        "insert into Terminals (TerminalId,Attribute,Value) values (99,'Name','live " +
                                            std::to_string(round) + "');"),
                  SQLITE_OK);
        const auto before = Dump(path);
        const std::string reference = m_folder.File("reference.db");
        std::filesystem::remove(reference);
        ASSERT_EQ(Exec(holder.Handle(), "VACUUM INTO '" + reference + "'"), SQLITE_OK);
        const auto [took, installed] = Reference(reference, [&] { return install(reference, reference + ".kept"); });
        std::filesystem::remove(reference + ".kept");

        RunAndKill({"install", path, source, kept}, took * 2);
        const auto after = Dump(path);
        const bool keptCopy = std::filesystem::exists(kept);
        std::cout << "install round " << round << ": killed " << (after == before ? "before its commit" : "after its commit")
                  << (keptCopy ? ", kept copy there" : ", no kept copy") << std::endl;
        EXPECT_TRUE(after == before || after == installed) << "the file mixes the old and the new configuration";
        if (keptCopy) {
            EXPECT_EQ(Dump(kept), before) << "the kept copy is not the old configuration whole";
        }
        EXPECT_EQ(OpenAndClose<CBVDB>(path), 0);
    }
}

}  // namespace
