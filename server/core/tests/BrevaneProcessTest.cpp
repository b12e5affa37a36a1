/*
 * Runs the server program as a separate process in a scratch folder and judges it from outside, by
 * its exit code, output, log, notify messages and the files it leaves. SetUp provides the settings
 * and a sample capability file; most tests then pair StartService with StopWith, which also checks
 * that the stop was orderly. Databases are read or edited while no server runs, and one test may
 * start the server several times on the same folder to see what a later start keeps. Other tests
 * spoil one input, such as a database, the settings path or the console port, and expect the start
 * to be refused.
 */
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/BuildPath.h"
#include "testing/TestTime.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using namespace std::chrono_literals;

class BrevaneProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // StopWith finds its lines in the log only with this category on. A test that begins with
        // another LogOutput has to switch to 2 before it stops the server.
        server.WriteSettings("LogOutput=2\n");
        // The server refuses to start without this file, so a failure to write it ends the test
        // here, before its body runs.
        ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    }
    std::string Db() const { return dir.File("Corviskline.db"); }
    std::vector<std::string> ServiceArgs() const { return {"-Service", "--config", server.Settings()}; }
    void StartService()
    {
        server.Start(ServiceArgs());
        // Only a start with -Service sends notify messages; the foreground test has to poll the
        // log instead.
        ASSERT_TRUE(server.WaitForNotify("READY=1")) << server.Output();
    }
    // Stops the running server by the signal and expects a clean end: its wait for the threads ended
    // because none ran, not at its time limit.
    void StopWith(int signal)
    {
        server.Signal(signal);
        // An empty optional does not equal one that holds 0, so a wait that brings no exit code
        // fails here as a non-zero exit does.
        EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
        // Past the limit the server says it stopped while threads still run; the databases, which
        // the stop ends last, then say they exit only after it.
        const std::string log = server.LogText();
        // Searched from the end, because a test may have started and stopped the server before;
        // the last stop is the one to judge.
        const size_t stopped = log.rfind("Brevane service stopped");
        ASSERT_NE(stopped, std::string::npos) << log;
        // Searched backward from the line just found, so that both lines belong to the same stop.
        const size_t stopping = log.rfind("Stopping Terminal Server threads", stopped);
        ASSERT_NE(stopping, std::string::npos) << log;
        // Only the text between the two lines counts. A thread that reports its exit after
        // "stopped" falls outside the cut and leaves the counts below too low.
        const std::string stop = log.substr(stopping, stopped - stopping);
        EXPECT_EQ(Count(stop, "Exiting scheduler thread"), 1u) << log;
        EXPECT_EQ(Count(stop, "Exiting DB thread"), 2u) << log;
    }
    // Counts the places where the part begins. The search goes on one character after each hit, so
    // overlapping hits count too: "aa" is found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // Declared before the server, which is built from it. Members are destroyed in reverse order,
    // so the process object goes before its folder does.
    CScratchDir dir;
    CServerProcess server{dir};
};

TEST_F(BrevaneProcess, StartsOnAnEmptyFolderWithItsDefaultsAndStopsCleanly)
{
    StartService();
    StopWith(SIGTERM);
    EXPECT_NE(server.LogText().find("Brevane service stopped"), std::string::npos);

    // The stop leaves both databases and a backup of the first; SQLite answers "ok" for a file
    // whose structure holds together.
    for (const char* file : {"Corviskline.db", "CKHistory.db", "Corviskline.db.bak"})
        EXPECT_EQ(QueryScalar(dir.File(file), "pragma integrity_check"), "ok") << file;
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "6");
    // 2147483647 is 2^31 - 1, the lowest 31 bits all set.
    EXPECT_EQ(QueryScalar(Db(), "select Permissions from BrevanePermissions where GroupName = 'Administrators'"),
              "2147483647");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from AccessGroups where SystemGroup = 1 and "
                                "Name in ('Unrestricted', 'All Users')"),
              "2");
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'ShadowPort'"), "5900");
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'EncryptSync'"), "YES");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevaneConfig"), "1");

    // A second start keeps what was edited and leaves the rights alone.
    {
        // The block ends the connection's life before the server is started on the same file.
        CSqlConn conn(Db());
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        ASSERT_EQ(conn.ExecuteBatch({"update SystemConfig set Value = '5901' where Property = 'ShadowPort'",
                                     "delete from BrevanePermissions where GroupName = 'Corviskline Users'"}),
                  SQLITE_OK);
    }
    StartService();
    StopWith(SIGTERM);
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'ShadowPort'"), "5901");
    // One of the six default rows was deleted above, and 6 - 1 = 5 shows that the second start did
    // not add it again.
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "5");
    // The edited property is still a single row: the default was not inserted beside it.
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from SystemConfig where Property = 'ShadowPort'"), "1");
}

// A first start that stops after it has made the database leaves the new database's rights to the
// next start, which adds them once.
TEST_F(BrevaneProcess, AFirstStartStoppedAfterTheDatabaseIsMadeLeavesTheDefaultRightsToTheNext)
{
    // Without the capability file the start fails, but only after the database has been created,
    // which gives the half-finished state this test needs.
    std::filesystem::remove(dir.File("termcap.db"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    ASSERT_TRUE(std::filesystem::exists(Db()));
    // The table is there but empty; a missing table would not give the count "0".
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "0");

    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    StartService();
    StopWith(SIGTERM);
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "6");
    // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value, so the column has to keep
    // more than 32 bits.
    EXPECT_EQ(QueryScalar(Db(), "select Permissions from BrevanePermissions where GroupName = 'Corviskline Administrators'"),
              "9223372036854775807");
    // A further start must find the rights already given. Adding them once more would show as more
    // than six rows.
    StartService();
    StopWith(SIGTERM);
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "6");
}

// Freed memory goes back to the system whatever runs: the trim has its own thread from the start,
// with no terminal monitor session.
TEST_F(BrevaneProcess, TheHeapIsTrimmedWithoutMonitorSessions)
{
    StartService();
    bool trims = false;
    // Linux lists each thread of a process as a folder under task, and its comm file holds the
    // thread's name followed by a newline, hence the newline in the comparison. The |= keeps a hit
    // while the loop goes on to other threads.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(server.Pid()) + "/task"))
        trims |= CServerProcess::ReadText(task.path().string() + "/comm") == "heap trim\n";
    EXPECT_TRUE(trims);
    StopWith(SIGTERM);
}

TEST_F(BrevaneProcess, ARepeatedStopRequestStopsOnce)
{
    StartService();
    // Sent directly rather than through StopWith, which would wait for the exit. The wait for
    // STOPPING=1 makes sure that the second signal comes after the stop has begun.
    server.Signal(SIGTERM);
    EXPECT_TRUE(server.WaitForNotify("STOPPING=1", 30s));
    StopWith(SIGTERM);
    // Counted over the whole log: a second signal that began another stop would write the line
    // twice.
    EXPECT_EQ(Count(server.LogText(), "Stopping Terminal Server threads"), 1u);
    EXPECT_EQ(QueryScalar(dir.File("Corviskline.db.bak"), "pragma integrity_check"), "ok");
}

TEST_F(BrevaneProcess, InTheForegroundSigintStopsAndTheEventLogGoesToStandardOutput)
{
    // Without -Service there is no READY=1 to wait for, so the loop below watches the log for a
    // late line of the start-up instead.
    server.Start({"--config", server.Settings()});
    const auto end = CServerProcess::Clock::now() + TestTime(60s);
    // The last thread the start-up starts.
    const std::string started = "Starting vmware threads";
    // The time limit keeps a server that never gets that far from holding the test forever; the
    // assertion after the loop tells the two endings apart.
    while (server.LogText().find(started) == std::string::npos && CServerProcess::Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(server.LogText().find(started), std::string::npos) << server.Output();
    // Asked only once the start-up has reached its last thread, so a READY=1 would have been sent
    // by now and no waiting time is needed.
    EXPECT_FALSE(server.NextNotify(0ms).has_value()) << "no notify without -Service";
    StopWith(SIGINT);
    EXPECT_NE(server.Output().find("Brevane Started"), std::string::npos);
    EXPECT_NE(server.Output().find("Brevane stopped"), std::string::npos);
}

TEST_F(BrevaneProcess, LogOutputEditedWhileRunningTakesEffect)
{
    // Replaces the settings from SetUp before the process starts, so the start-up lines are not
    // logged.
    server.WriteSettings("LogOutput=0\n");
    StartService();
    // The edit is made while the server runs. It also has to take effect before StopWith, which
    // reads the lines of this category.
    server.WriteSettings("LogOutput=2\n");
    // The watch re-reads on the event-manager thread.
    ASSERT_TRUE(server.WaitForLog("Log categories 0x2 (were 0x0)")) << server.Output();
    StopWith(SIGTERM);
    const std::string log = server.LogText();
    // This line belongs to the start-up, when the category was still off; the stopping line below
    // comes after the change. Together they show that the new setting took effect midway and not
    // from the start.
    EXPECT_EQ(log.find("Starting TFTP thread"), std::string::npos);
    EXPECT_NE(log.find("Stopping Terminal Server threads"), std::string::npos);
}

// Goes through a missing capability file, a damaged one, a database of a newer version and an
// incomplete command line. Each refusal has to say why, and the database checks compare whole
// files byte by byte.
TEST_F(BrevaneProcess, RefusedStartsExitNonZeroAndStartNothing)
{
    const std::string failed = "Failed to load configuration database";
    const std::string initialize = "Failed to initialize Brevane";

    std::filesystem::remove(dir.File("termcap.db"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    std::string output = server.Output();
    EXPECT_NE(output.find("Terminal Capabilities Database not Found or corrupt (Looked for " + dir.File("termcap.db") + ")"),
              std::string::npos)
        << output;
    // The file installer's own entry reaches the server's event log too.
    EXPECT_NE(output.find("Error opening termcap.db Terminal Capabilities Database"), std::string::npos);
    EXPECT_NE(output.find(failed), std::string::npos);
    EXPECT_NE(output.find(initialize), std::string::npos);
    // The absent line is the sign that the start was given up before the server's threads were
    // started.
    EXPECT_EQ(server.LogText().find("Starting TFTP thread"), std::string::npos);

    // A damaged capability file refuses the start and leaves the database as it was.
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    // A complete run first, so that there is a finished database to compare with after the refused
    // start.
    StartService();
    StopWith(SIGTERM);
    std::string termcap = CServerProcess::ReadText(dir.File("termcap.db"));
    // Flips a single bit in the middle of the file. Its length stays the same, so only a check of
    // the content can notice the damage.
    termcap[termcap.size() / 2] ^= 0x20;
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the server reads it.
    std::ofstream(dir.File("termcap.db"), std::ios::binary) << termcap;
    const std::string stored = CServerProcess::ReadText(Db());
    // The output of several runs collects in this file. Without removing it, the message of the
    // first refusal would satisfy the searches below.
    std::filesystem::remove(dir.File("stdout.txt"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    output = server.Output();
    EXPECT_NE(output.find("Terminal Capabilities Database not Found or corrupt"), std::string::npos) << output;
    EXPECT_NE(output.find(initialize), std::string::npos);
    EXPECT_EQ(CServerProcess::ReadText(Db()), stored);
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));

    // A database of a newer version is left exactly as it is.
    std::filesystem::remove(Db());
    {
        // Built by hand with a version number above the server's own. The extra table stands for
        // content this server does not know and must not drop.
        CSqlConn conn(Db());
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        ASSERT_EQ(conn.ExecuteBatch({"create table Version (Version integer)", "insert into Version values (10)",
                                     "create table Later (id integer)"}),
                  SQLITE_OK);
    }
    const std::string before = CServerProcess::ReadText(Db());
    std::filesystem::remove(dir.File("stdout.txt"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    output = server.Output();
    EXPECT_NE(output.find("newer version"), std::string::npos) << output;
    EXPECT_NE(output.find(failed), std::string::npos);
    EXPECT_NE(output.find(initialize), std::string::npos);
    EXPECT_EQ(CServerProcess::ReadText(Db()), before);

    // The option lacks its value. This is the one refusal here with a fixed exit code, 2, where
    // the others need only be non-zero.
    EXPECT_EQ(server.RunToEnd({"-Service", "--config"}), 2);
}

// Makes a sound pair of databases, then starts the server on damaged and shortened copies. The
// configuration database stops the start, while the history database does not.
TEST_F(BrevaneProcess, ADatabaseCutShortStopsTheStartAsADamagedOneDoes)
{
    // The database lines too, which say why a file was refused.
    server.WriteSettings("LogOutput=10\n");
    StartService();
    StopWith(SIGTERM);
    // Taken after a clean stop, as the sound files from which the shortened copies are cut and
    // with which the configuration database is restored later.
    const std::string whole = CServerProcess::ReadText(Db());
    const std::string wholeHistory = CServerProcess::ReadText(dir.File("CKHistory.db"));
    {
        // The check runs on a current file when it lacks an index; a page of Tree is then overwritten.
        CSqlConn conn(Db());
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        ASSERT_EQ(conn.ExecuteBatch({"drop index Terminals_Attribute_Value_Index"}), SQLITE_OK);
    }
    std::string damaged = CServerProcess::ReadText(Db());
    // SQLite numbers its pages from 1, so page n begins at byte (n - 1) * 4096; page 5, for
    // example, begins at 16384. Page 1 holds the schema table, so the root of Tree is a later page
    // and the file header stays intact.
    const size_t treePage = std::stoul(QueryScalar(Db(), "select rootpage from sqlite_master where name = 'Tree'"));
    // The first 64 bytes take in the page's header, and 0xEE is not a page type SQLite knows.
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>((treePage - 1) * 4096), 64, '\xEE');

    // Cutting 1 byte leaves 4095 bytes of the last page and cutting 4095 leaves a single one: the
    // two ends of the range in which a page is incomplete.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"damaged", damaged, "fails its check"},
        {"cut by 1", whole.substr(0, whole.size() - 1), "is not a whole number of 4096-byte pages"},
        {"cut by 4095", whole.substr(0, whole.size() - 4095), "is not a whole number of 4096-byte pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Db(), std::ios::binary | std::ios::trunc) << c.bytes;
        std::filesystem::remove(dir.File("stdout.txt"));
        EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
        const std::string output = server.Output();
        // Error 11 is SQLITE_CORRUPT. The console line is the same for the three cases; the
        // particular reason is in the log.
        EXPECT_NE(output.find("Configuration database " + Db() + " not opened: it could not be opened (error 11)"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("Failed to load configuration database"), std::string::npos);
        EXPECT_NE(server.LogText().find(c.reason), std::string::npos);
        // Compared inside EXPECT_TRUE, so a failure does not print two whole binary files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(CServerProcess::ReadText(Db()) == c.bytes);
    }

    // A history file is refused alike, and the server starts without it as with a damaged one.
    std::ofstream(Db(), std::ios::binary | std::ios::trunc) << whole;
    // Half a page of 4096 bytes is missing, so the size is no whole number of pages.
    const std::string cutHistory = wholeHistory.substr(0, wholeHistory.size() - 2048);
    std::ofstream(dir.File("CKHistory.db"), std::ios::binary | std::ios::trunc) << cutHistory;
    // The start has to reach READY=1 despite the refused history file, and StopWith expects the
    // same thread exits as after any other run.
    StartService();
    StopWith(SIGTERM);
    EXPECT_NE(server.LogText().find("CKHistory.db not opened: its size of"), std::string::npos);
    // The refused file is left as it was, neither repaired nor replaced by a new one.
    EXPECT_TRUE(CServerProcess::ReadText(dir.File("CKHistory.db")) == cutHistory);
}

// A scratch system for the account step: its own passwd, group and shadow files.
std::string MakeSystemPrefix(const CScratchDir& dir)
{
    // The callers append "/etc/..." to the returned path, so that path ends without a slash while
    // this one keeps it for the file names below.
    const std::string etc = dir.File("system/etc/");
    std::filesystem::create_directories(etc);
    std::ofstream(etc + "passwd") << "root:x:0:0:root:/root:/bin/bash\n";
    // The shadow group is there beforehand because the unit names it as a supplementary group.
    // There is no brevane entry, so registration has to add one.
    std::ofstream(etc + "group") << "root:x:0:\nshadow:x:42:\n";
    std::ofstream(etc + "shadow") << "root:*:19000:0:99999:7:::\n";
    std::ofstream(etc + "gshadow") << "root:*::\nshadow:*::\n";
    return dir.File("system");
}

// The id of a name in a passwd or group file of the scratch system; -1 without it.
long IdOf(const std::string& file, const std::string& name)
{
    std::istringstream lines(CServerProcess::ReadText(file));
    // The name has to be followed by ":x:" at the start of the line, so a longer name that begins
    // alike is not taken. For "shadow:x:42:" the number starts at 6 + 3 = 9, and stol stops at the
    // next colon and gives 42.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":x:", 0) == 0) return std::stol(line.substr(name.size() + 3));
    return -1;
}

TEST_F(BrevaneProcess, RegistrationWritesTheUnitAndKeepsTheSettingsFile)
{
    const std::string units = dir.File("units");
    std::filesystem::create_directory(units);
    // Nothing here creates this etc folder; registration has to make it along with the file.
    const std::string settings = dir.File("etc/brevane.conf");
    // A folder of its own outside the install folder, so handing the install folder to the new
    // account does not reach the scratch system's files.
    CScratchDir systemDir;
    const std::string prefix = MakeSystemPrefix(systemDir);
    // A database the foreground server made as root, and a program that stays root's.
    std::ofstream(dir.File("Corviskline.db")) << "data";
    std::ofstream(dir.File("tool.sh")) << "#!/bin/sh\n";
    chmod(dir.File("tool.sh").c_str(), 0755);
    const std::vector<std::string> regServer = {"-RegServer", "--config", settings, "--unit-dir", units, "--prefix", prefix};
    ASSERT_EQ(server.RunToEnd(regServer), 0) << server.Output();
    const std::string unit = CServerProcess::ReadText(units + "/brevane.service");
    // Each line is searched with its newline, so a longer value that merely begins the same way
    // does not pass.
    for (const std::string& line : {std::string("Type=notify"), "ExecStart=\"" + BREVANE_EXE + "\" -Service --config \"" + settings + "\"",
                                    "WorkingDirectory=" + dir.File(""), std::string("User=brevane"),
                                    std::string("SupplementaryGroups=shadow"), std::string("TimeoutStopSec=60"),
                                    std::string("Environment=GLIBC_TUNABLES=glibc.malloc.tcache_count=0"),
                                    "ReadWritePaths=" + dir.File("")})
        EXPECT_NE(unit.find(line + "\n"), std::string::npos) << line << "\n" << unit;
    std::string written = CServerProcess::ReadText(settings);
    EXPECT_NE(written.find("Install Directory=" + dir.File("") + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Brevane Build Number=4102\n"), std::string::npos);
    if (std::filesystem::exists("/usr/bin/systemd-analyze")) {
        EXPECT_EQ(std::system(("systemd-analyze verify '" + units + "/brevane.service' >/dev/null 2>&1").c_str()), 0)
            << unit;
        // An exposure of 3.0 or lower.
        EXPECT_EQ(std::system(("systemd-analyze security --offline=yes --threshold=30 '" + units +
                               "/brevane.service' >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << unit;
    } else {
        std::printf("systemd-analyze is not installed: the unit's verification and exposure are not checked\n");
    }

    // Making accounts and changing owners needs root. Under another user this part is skipped and
    // only the files written above are checked.
    if (geteuid() == 0) {
        const std::string output = server.Output();
        for (const char* step : {"made the system group brevane", "made the system account brevane",
                                 "gave the install folder", "is now root:brevane 0640", "wrote the PAM service file"})
            EXPECT_NE(output.find(step), std::string::npos) << step << "\n" << output;
        const std::string passwd = CServerProcess::ReadText(prefix + "/etc/passwd");
        // The account's home is the install folder without the slash that File("") leaves at its
        // end.
        const std::string home = dir.File("").substr(0, dir.File("").size() - 1);
        EXPECT_NE(passwd.find(":Brevane server:" + home + ":/usr/sbin/nologin\n"), std::string::npos) << passwd;
        const long uid = IdOf(prefix + "/etc/passwd", "brevane");
        const long gid = IdOf(prefix + "/etc/group", "brevane");
        // Shuts out both -1, for a name that is not in the file, and 0, which is root's own id.
        ASSERT_GT(uid, 0);
        ASSERT_GT(gid, 0);
        struct Owner
        {
            std::string path;
            long uid, gid;
            // 0 means that the mode is not compared.
            mode_t mode;
        };
        // The folder and the database go to the new account, while the program file stays root's.
        // The settings file is root's with the group brevane and mode 0640, so the server can read
        // it through its group but not write it.
        for (const Owner& o : {Owner{dir.File(""), uid, gid, 0}, Owner{dir.File("Corviskline.db"), uid, gid, 0},
                               Owner{dir.File("tool.sh"), 0, 0, 0}, Owner{settings, 0, gid, 0640}}) {
            struct stat st{};
            ASSERT_EQ(stat(o.path.c_str(), &st), 0) << o.path;
            EXPECT_EQ(long(st.st_uid), o.uid) << o.path;
            EXPECT_EQ(long(st.st_gid), o.gid) << o.path;
            if (o.mode) {
                // The mask drops the file type from st_mode and keeps the permission bits with
                // setuid, setgid and sticky.
                EXPECT_EQ(st.st_mode & 07777, o.mode) << o.path;
            }
        }
        EXPECT_EQ(CServerProcess::ReadText(prefix + "/etc/pam.d/brevane"), "@include common-auth\n@include common-account\n");

        // Run again, nothing changes.
        ASSERT_EQ(server.RunToEnd(regServer), 0) << server.Output();
        // Output holds both runs, so the length of the first is cut off to leave the second run's
        // lines.
        const std::string again = server.Output().substr(output.size());
        for (const char* change : {"made", "gave", "is now", "wrote"})
            EXPECT_EQ(again.find(change), std::string::npos) << change << "\n" << again;
        EXPECT_NE(again.find("brevane.service is up to date"), std::string::npos) << again;
        // An unchanged file also shows that no second account was added.
        EXPECT_EQ(CServerProcess::ReadText(prefix + "/etc/passwd"), passwd);
    }

    // An edited settings file survives RegServer; Register keeps an edited unit; UnregServer
    // removes only the unit.
    std::ofstream(settings, std::ios::app) << "LogOutput=2\n";
    written = CServerProcess::ReadText(settings);
    // The switch is written here with a slash and in lower case, and further down in capitals:
    // these spellings are accepted as well.
    ASSERT_EQ(server.RunToEnd({"/regserver", "--config", settings, "--unit-dir", units, "--prefix", prefix}), 0);
    EXPECT_EQ(CServerProcess::ReadText(settings), written);
    std::ofstream(units + "/brevane.service", std::ios::app) << "# local edit\n";
    const std::string edited = CServerProcess::ReadText(units + "/brevane.service");
    ASSERT_EQ(server.RunToEnd({"-Register", "--config", settings, "--unit-dir", units, "--prefix", prefix}), 0);
    EXPECT_EQ(CServerProcess::ReadText(units + "/brevane.service"), edited);
    // The unit is removed even though it carries a local edit.
    ASSERT_EQ(server.RunToEnd({"-UNREGSERVER", "--config", settings, "--unit-dir", units}), 0);
    EXPECT_FALSE(std::filesystem::exists(units + "/brevane.service"));
    EXPECT_EQ(CServerProcess::ReadText(settings), written);
}

TEST_F(BrevaneProcess, ASettingsFileThatCannotBeReadStopsTheStart)
{
    const std::string folder = dir.File("conf-folder");
    std::filesystem::create_directory(folder);
    const std::string loop = dir.File("conf-loop");
    // A link that points to itself: opening it fails with "Too many levels of symbolic links".
    // Both paths exist, so neither case is that of a settings file that is merely absent.
    std::filesystem::create_symlink(loop, loop);
    for (const auto& [path, reason] : {std::pair{folder, "Is a directory"}, std::pair{loop, "Too many levels"}}) {
        std::filesystem::remove(dir.File("stdout.txt"));
        EXPECT_NE(server.RunToEnd({"--config", path}), 0);
        const std::string output = server.Output();
        EXPECT_NE(output.find("The settings file " + path + " cannot be read: " + reason), std::string::npos) << output;
        // The start must end here and not go on with default settings.
        EXPECT_EQ(output.find("Brevane Started"), std::string::npos) << output;
    }
}

TEST_F(BrevaneProcess, AConsolePortInUseStopsTheStartWithOneLineThatSaysWhy)
{
    // Keeps the port taken until the test ends, and so for the whole run of the server.
    const CUniqueFd taken(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The zeroed address leaves the port at 0, which lets the system choose a free one.
    // getsockname then writes the chosen port into the same structure, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken.Get(), 1), 0);
    ASSERT_EQ(::getsockname(taken.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    server.WriteSettings("LogOutput=2\nRpcPort=" + port + "\n");

    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    const std::string output = server.Output();
    // Compares the whole output and not a part of it, so any further line on the console fails the
    // test.
    EXPECT_EQ(output, "Console RPC not started: cannot listen on 127.0.0.1:" + port + ": port " + port +
                          " is in use (is another Brevane server running on it?)\n");
    // The library's own account of the failure is kept in the log.
    EXPECT_NE(server.LogText().find("gRPC "), std::string::npos) << server.LogText();
}

}  // namespace
