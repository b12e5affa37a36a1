/*
 * Runs scheduled events written by different accounts and checks whose rights each one runs with
 * once a new scheduler has taken over. The fixture stores rights for two groups and passes the
 * rows to the shared security object, whose reader works apart from the test, so the setup waits
 * for it to end. Which account owns an event is kept in a text file of id=name lines; a separate
 * test covers the writing and parsing of those lines.
 */
#include "BrevaneSecurity.h"
#include "CallerPermissions.h"
#include "SchedulerFixture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr int64_t kNogroupRights = 0x400001;

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Real accounts: nobody (group nogroup, which may schedule events and read) and root (every right).
class SchedulerOwnersThread : public SchedulerFixture
{
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        RunSql(config, "insert into BrevanePermissions (GroupName, Permissions) values ('nogroup', " +
                           std::to_string(kNogroupRights) + "), ('root', " + std::to_string(kAllRights) + ")");
        // Must follow the insert, because the security object gets a copy of the rows selected
        // here.
        LoadPermissions(Select(config, "select * from BrevanePermissions"));
    }
    void TearDown() override
    {
        // The security object outlives the test, so its rows are emptied for whatever test runs
        // next.
        LoadPermissions(CDataTable());
        SchedulerFixture::TearDown();
    }
    static void LoadPermissions(const CDataTable& rows)
    {
        CBrevaneSecurity& security = GetBrevaneSecurity();
        security.Lock();
        security.GetPermissionTable() = rows;
        security.UnLock();
        security.ReloadAccessGroups();
        // Without this wait an event could run while its account's rights are still being read.
        EXPECT_TRUE(WaitUntil([&] { return !security.IsReaderRunning(); })) << "the rights reader did not end";
    }
};

}  // namespace

TEST_F(SchedulerOwnersThread, AnEventRunsWithTheRightsOfItsWriterAfterARestart)
{
    RunSql(config, "insert into Terminals (TerminalId, Attribute, Value) values (1, 'Location', 'hall'), "
                   "(2, 'Location', 'hall'), (3, 'Location', 'hall'), (4, 'Location', 'hall')");
    const std::string due = std::to_string(kStart + 3600);
    const struct
    {
        int id;
        const char* writer;
    } events[] = {{1, "nobody"}, {2, "root"}, {3, "System"}, {4, "brevane-gone-account"}};
    // The doubled quotes leave 'changed' quoted inside the stored SQL. Each event touches only the
    // terminal with its own id, so the table shows whose SQL took effect.
    for (const auto& event : events)
        AddEvent(event.id, "SqlQuery, StoredProcedure, Repeating, Date, EventTime",
                 "'update Terminals set Value = ''changed'' where TerminalId = " + std::to_string(event.id) +
                     "', 'Probe', 0, " + due + ", " + due,
                 event.writer);
    // A row rewritten by another account belongs to that account from then on.
    Write("update ScheduledEvents set ObjectId = 5 where id = 2", "nobody");
    // Root takes event 2 back from nobody, so the file must name the last writer.
    Write("update ScheduledEvents set ObjectId = 6 where id = 2", "root");

    // Event 3, written by System, gets no line; its run below is marked as the server's.
    EXPECT_EQ(FileText(OwnerFile()), "1=nobody\n2=root\n4=brevane-gone-account\n");
    struct stat status{};
    ASSERT_EQ(stat(OwnerFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    MakeScheduler();
    ASSERT_TRUE(RunFor(4000));
    EXPECT_EQ(Column("select Value from Terminals order by TerminalId"),
              (std::vector<std::string>{"hall", "changed", "changed", "hall"}));
    const std::vector<ProcedureCall> calls = runner->Calls();
    // Event 1 still calls its procedure although its SQL failed, while event 4 runs neither part.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].userName, "nobody");
    EXPECT_EQ(calls[0].rightsMask, kNogroupRights);
    EXPECT_EQ(calls[1].userName, "root");
    EXPECT_EQ(calls[1].rightsMask, kAllRights);
    EXPECT_TRUE(calls[2].server);
    EXPECT_EQ(calls[2].rightsMask, kAllRights);
    const std::vector<std::string> entries = Entries();
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 1: its SQL failed with code 23")));
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 4: its owner brevane-gone-account is no longer an account")));

    // The deletions of the one-shot events drop their owners.
    HandOverChanges();
    EXPECT_EQ(FileText(OwnerFile()), "");
}

TEST(ScheduledEventOwners, FileLinesReadBack)
{
    // The second name holds a space and an equals sign, so only the first equals sign may split a
    // line.
    const std::map<int64_t, std::string> owners{{1, "nobody"}, {22, "domain user=x"}, {-3, "root"}};
    EXPECT_EQ(ParseScheduledEventOwners(FormatScheduledEventOwners(owners)), owners);
    // Dropped are a non-numeric id, an empty name, an empty id and ids with a space on either
    // side; the last line counts without a line end.
    EXPECT_EQ(ParseScheduledEventOwners("5=alice\nx=bob\n6=\n=carol\n7 =dave\n 8=erin\n9=frank"),
              (std::map<int64_t, std::string>{{5, "alice"}, {9, "frank"}}));
}
