/*
 * Plays whole boots against the listener and compares what the terminal was told, asked and sent.
 * The tests cover known, disabled, unknown, replaced and automatically created terminals, mostly
 * over both the message and the raw protocol. A test of a held terminal boots on a second thread,
 * waits through WaitProgress until the session has gone round its hold, then changes the database
 * and collects the result. Where nothing will lift the hold, the script hangs up after a set
 * number of waits instead.
 */
#include "BootFixture.h"
#include "ShadowModule.h"
#include "TerminalIdentification.h"
#include "TerminalLookups.h"

#include <gtest/gtest.h>

namespace {

using termsim::BootResult;
using termsim::BootScript;

constexpr const char* kLine1Mac = "00:11:22:33:44:55";
constexpr const char* kLine2Mac = "02:00:00:00:02:00";
constexpr const char* kNewMac = "02:aa:00:00:00:01";

std::vector<std::pair<std::string, std::string>> Attributes(const std::vector<PropertyRow>& rows)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const PropertyRow& row : rows) attributes.emplace_back(row.attribute, row.value);
    return attributes;
}

// What a waiting terminal has been told so far, as its dialogue thread reports after each wait.
struct WaitProgress
{
    // Written by the dialogue thread and polled by the test, hence atomic.
    std::atomic<int> waits{0};
    std::atomic<size_t> statusLines{0};

    // The callback keeps a pointer to this object, which must outlive the dialogue. Declare it
    // before the future: the future is then destroyed first, and its destructor waits for the
    // dialogue.
    BootScript Watching(BootScript script)
    {
        script.onWait = [this](const BootResult& result) {
            // Stored before the wait count, so a test that sees a given number of waits also sees
            // the status lines that came before them.
            statusLines = result.statusLines.size();
            waits = result.waits;
        };
        return script;
    }
};

class BootSessionTest : public BootFixture
{
protected:
    // Line1 and Line2 of the golden files as records; Line2 gets a MAC to be found by. Line2's
    // settings change what Line1 receives.
    void AddLine1Record()
    {
        AddRecord(100, 0, Attributes(Line1Attributes()));
        SeedLine1Module();
        Exec("Insert into Modules (ModId, Download, Version) values ('SCAN', 'xyz.mod', '2.1')");
    }
    void AddLine2Record()
    {
        auto line2 = Attributes(Line2Attributes());
        // Rows are sent in their order, so the MAC goes in right behind the first attribute rather
        // than at the end; the golden lines are adjusted to match.
        line2.insert(line2.begin() + 1, {"MAC", kLine2Mac});
        AddRecord(200, 0, line2);
        SeedLine2();
    }
    // A plain terminal record of the given model at the top of the tree.
    void AddSimpleRecord(int64_t id, const std::string& name, const std::string& mac, const std::string& model = "VX100",
                         std::vector<std::pair<std::string, std::string>> more = {})
    {
        std::vector<std::pair<std::string, std::string>> attributes = {
            {"Name", name}, {"MAC", mac}, {"Model", model}, {"Type", "Terminal"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        AddRecord(id, 0, attributes);
    }
    std::string Line(const BootResult& result, const std::string& key)
    {
        // The "=" belongs to the search, so that a key does not match a longer one that begins
        // with it. A missing line gives an empty string.
        for (const std::string& line : result.configuration)
            if (line.rfind(key + "=", 0) == 0) return line;
        return "";
    }
    int Count(const std::vector<std::string>& texts, const std::string& text)
    {
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
};

TEST_F(BootSessionTest, KnownTerminalsBootWithTheirGoldenLines)
{
    AddLine1Record();
    std::vector<std::string> line2 = Golden("Line2.txt");
    // The golden file has no MAC line, while the record made here has a MAC. Its line is expected
    // in sixth place.
    line2.insert(line2.begin() + 5, std::string("MAC='") + kLine2Mac + "'");
    std::vector<std::string> line1 = Golden("Line1.txt");
    // The raw protocol closes the configuration with a line of its own that the golden file does
    // not hold.
    line1.push_back("DONE");
    const struct
    {
        const char* name;
        bool message;
        termsim::SimKeyMode key;
        const char* mac;
        bool keyed;
        std::vector<std::string> golden;
    } cases[] = {
        {"raw protocol: DONE, no context keys", false, termsim::SimKeyMode::Answer, kLine1Mac, false, line1},
        {"message protocol, keyed", true, termsim::SimKeyMode::Answer, kLine2Mac, true, line2},
        {"message protocol, key refused (2|8): in clear", true, termsim::SimKeyMode::Reject, kLine2Mac, false, line2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Line2's record is added only when its first case comes up, after Line1 has booted,
        // because it would change Line1's lines. The third case finds the record already there.
        if (c.message && FindTerminalIdByMac(config, kLine2Mac) < 0) AddLine2Record();
        BootScript script = Terminal(c.mac, c.message);
        script.key = c.key;
        const BootResult result = Boot(script);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.keyed, c.keyed);
        EXPECT_EQ(WithoutTime(result.configuration), c.golden);
        EXPECT_TRUE(result.statusLines.empty());
        EXPECT_EQ(result.waits, 0);
        EXPECT_EQ(result.sha256.size(), 64u);
    }
    // Line2 boots twice, keyed and in clear, and Line1 once. The events are recorded on the
    // server's side, possibly after the terminal already has its result, so they are polled for.
    EXPECT_TRUE(WaitUntil([&] {
        return Count(listenerServices.Events(), "TerminalConnectionEvent: Terminal Line2 successfully authorized to boot") == 2 &&
               Count(listenerServices.Events(), "TerminalConnectionEvent: Terminal Line1 successfully authorized to boot") == 1;
    }));
}

TEST_F(BootSessionTest, UnknownModelIsToldOnceAndBootsOnceItsCatalogueRowExists)
{
    // The record is known, but its model has no catalogue row yet; that alone holds the terminal.
    AddSimpleRecord(300, "T300", kNewMac, "VX900");
    BootScript script = Terminal(kNewMac);
    script.model = "VX900";
    WaitProgress progress;
    auto boot = BootLater(progress.Watching(script));
    // A second wait proves that the session has checked again. A status line sent on each pass
    // would by then appear twice, and the comparison below allows only one.
    ASSERT_TRUE(WaitUntil([&] { return progress.waits >= 2; }));
    Exec("Insert into TerminalCapabilities (Model, Attribute, V1) values ('VX900', 'MANUFACTURER', 'Vyx')");
    const BootResult result = boot.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.statusLines, std::vector<std::string>{"Model VX900 not in TermCap on BOOTHOST"});
    EXPECT_GE(result.waits, 2);
    EXPECT_EQ(Line(result, "NAME"), "NAME='T300'");
}

TEST_F(BootSessionTest, DisabledTerminalIsHeldWithOneStatusLineAndOneEventLogEntry)
{
    AddSimpleRecord(300, "T300", kNewMac, "VX100", {{"Disabled", "YES"}});
    WaitProgress progress;
    auto boot = BootLater(progress.Watching(Terminal(kNewMac)));
    // The status must be there during the hold, so it is read before the terminal is enabled
    // again.
    EXPECT_TRUE(WaitUntil([&] { return Value("select Status from BootStatus where TerminalId=300") == "Booting"; }));
    ASSERT_TRUE(WaitUntil([&] { return progress.waits >= 2; }));
    // Lifting the flag while the terminal waits must be enough; the same connection goes on to
    // boot.
    Exec("Update Terminals set Value='NO' where TerminalId=300 and Attribute='Disabled'");
    const BootResult result = boot.get();
    ASSERT_TRUE(result.ok) << result.error;
    const std::string text = "This terminal has been disabled on Corviskline Server BOOTHOST";
    EXPECT_EQ(result.statusLines, std::vector<std::string>{text});
    EXPECT_GE(result.waits, 2);
    // At least two passes were made, yet the event log may hold the text only once.
    EXPECT_EQ(Count(EventLog(), text), 1);
}

// The raw protocol reads the terminal's own Disabled value, the message protocol the effective one.
TEST_F(BootSessionTest, DisabledThroughAGroupHoldsOnlyTheMessageProtocol)
{
    AddRecord(50, 0, {{"Name", "Hall"}, {"Type", "Group"}});
    // UseGroupValue 1 makes the group impose YES over the NO that terminal 301 has of its own.
    // Terminal 302 has its own YES and no group.
    Exec("Insert into Terminals (TerminalId, Attribute, Value, UseGroupValue) values (50, 'Disabled', 'YES', 1)");
    AddRecord(301, 50, {{"Name", "T301"}, {"MAC", kNewMac}, {"Model", "VX100"}, {"Disabled", "NO"}});
    AddSimpleRecord(302, "T302", "02:aa:00:00:00:02", "VX100", {{"Disabled", "YES"}});
    const struct
    {
        const char* mac;
        bool message;
        bool held;
        const char* status;
    } cases[] = {
        {kNewMac, true, true, "This terminal has been disabled on Corviskline Server BOOTHOST"},
        {kNewMac, false, false, ""},
        {"02:aa:00:00:00:02", false, true, "This terminal has been disabled on Server BOOTHOST"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.mac) + (c.message ? " message" : " raw"));
        BootScript script = Terminal(c.mac, c.message);
        // Nothing lifts the hold in this test, so the terminal has to leave by itself; otherwise a
        // held case would not end.
        script.hangUpAfterWaits = 2;
        const BootResult result = Boot(script);
        EXPECT_EQ(result.ok, !c.held) << result.error << " " << (result.statusLines.empty() ? "" : result.statusLines[0]);
        if (c.held)
        {
            // Only the first line matters here, not how often it is repeated. The two protocols
            // word it differently, so the text is part of each case.
            ASSERT_FALSE(result.statusLines.empty());
            EXPECT_EQ(result.statusLines.front(), c.status);
        }
    }
}

TEST_F(BootSessionTest, OnlyADisplayClientOfTypeVncMakesATerminalShadowable)
{
    // The type is written in lower case on purpose: group 14 is expected not to count, so the
    // comparison depends on case.
    Exec("Insert into TerminalServerGroups (id, Name, GroupType) values (14, 'Lower', 'vnc')");
    const struct
    {
        const char* groups;
        bool shadow;
    } cases[] = {{"10;11", true}, {"11", true}, {"10;13", false}, {"", false}, {"14", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.groups);
        CDataTable properties = Properties({{"TerminalServerGroup", c.groups}});
        EXPECT_EQ(InShadowGroup(config, properties), c.shadow);
    }
    // An inherited value does not count.
    EXPECT_FALSE(InShadowGroup(config, Properties({{"TerminalServerGroup", "11", 50}})));

    AddSimpleRecord(300, "T300", kNewMac, "VX100", {{"TerminalServerGroup", "10;11"}, {"UseServerGroups", "YES"}});
    const BootResult result = Boot(Terminal(kNewMac));
    ASSERT_TRUE(result.ok) << result.error;
    // The module list is built here with the same terminal's data, to show that the shadow module
    // is added once and marked as fulfilled.
    CDataTable modules;
    GetTerminalModuleList(config, 300, modules);
    AddShadowModule(modules, 300);
    ASSERT_EQ(modules.GetRowCount(), 1);
    EXPECT_EQ(modules.GetString(0, "ModId"), "TERM_SHADOW");
    EXPECT_EQ(modules.GetInt64(0, "ReqOK"), 1);
}


// Boots of terminals whose MAC is in no record. Depending on the settings they are refused, asked
// for a password, registered to wait, created from the template or offered an existing record to
// replace.
class UnknownTerminalTest : public BootSessionTest
{
protected:
    void Settings(const std::string& assignments) { Exec("Update BrevaneConfig set " + assignments); }
    // The template of auto-created terminals.
    void AddDefaultTemplate()
    {
        // The MAC is empty, so no booting terminal is taken for the template.
        AddSimpleRecord(90, "Default", "", "VX100", {{"Replaceable", "YES"}});
    }
    // Hall (group 60) holds Old1 (offline, VX200), Up1 (monitor connection UP); Same1 (VX100) and
    // Locked1 are at the top; all replaceable.
    void AddReplaceableTree()
    {
        AddRecord(60, 0, {{"Name", "Hall"}, {"Type", "Group"}, {"Replaceable", "YES"}});
        AddRecord(61, 60, {{"Name", "Old1"}, {"Type", "Terminal"}, {"MAC", "02:bb:00:00:00:61"}, {"Model", "VX200"},
                           {"Replaceable", "YES"}});
        AddRecord(62, 60, {{"Name", "Up1"}, {"Type", "Terminal"}, {"MAC", "02:bb:00:00:00:62"}, {"Model", "VX100"},
                           {"Replaceable", "YES"}});
        // A connection in state UP marks the terminal as online, which keeps it out of the lists
        // of records to replace.
        Exec("Insert into MonitorConnections (Mac, BrevaneIp, TerminalId, TerminalIp, State) values "
             "('02:bb:00:00:00:62', '127.0.0.1', 62, '127.0.0.9', 'UP')");
        AddSimpleRecord(63, "Same1", "02:bb:00:00:00:63", "VX100", {{"Replaceable", "YES"}});
    }
};

TEST_F(UnknownTerminalTest, RefusedUnknownTerminalSeesTheReasonEveryPass)
{
    Settings("AllowUnknown=0");
    for (const bool message : {true, false})
    {
        SCOPED_TRACE(message ? "message" : "raw");
        BootScript script = Terminal(kNewMac, message);
        // Three waits must bring three equal lines: unlike the notice for a disabled terminal, a
        // refusal is repeated on each pass.
        script.hangUpAfterWaits = 3;
        const BootResult result = Boot(script);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.statusLines, std::vector<std::string>(3, "Server BOOTHOST does not allow unknown terminals"));
        EXPECT_TRUE(result.selectionLists.empty());
    }
    // A refused terminal is not registered for the administrator to configure.
    EXPECT_EQ(UnknownRows(kNewMac), 0);
}

TEST_F(UnknownTerminalTest, RegisteredTerminalWaitsBootsOnceCreatedAndLeavesNoRowWhenItHangsUp)
{
    for (const bool message : {true, false})
    {
        SCOPED_TRACE(message ? "message" : "raw");
        // Removes the record made in the first round, or the second terminal would be known at
        // once.
        Exec("Delete from Terminals where TerminalId=300");
        WaitProgress progress;
        auto waiting = BootLater(progress.Watching(Terminal(kNewMac, message)));
        ASSERT_TRUE(WaitUntil([&] { return UnknownRows(kNewMac) == 1; }));
        // The result is dropped on purpose: it clears the changes so far, so the next call shows
        // only what the second boot caused.
        Changes();
        // A second boot of the same terminal registers nothing more; its hang-up removes the row.
        BootScript second = Terminal(kNewMac, message);
        second.hangUpAfterWaits = 1;
        const BootResult again = Boot(second);
        EXPECT_EQ(again.statusLines, std::vector<std::string>{"Use Corviskline to configure terminal on Server BOOTHOST"});
        const std::vector<std::string> changes = Changes();
        // The row of the first terminal already exists, so the second boot must not announce
        // another one.
        EXPECT_EQ(std::count(changes.begin(), changes.end(), "UnknownTerminals insert"), 0);
        // Both sessions share the row of this MAC, so the hang-up of one takes it away from the
        // other, which is still waiting.
        EXPECT_TRUE(WaitUntil([&] { return UnknownRows(kNewMac) == 0; }));
        // The first terminal has been told of the cancelled creation.
        ASSERT_TRUE(WaitUntil([&] { return progress.statusLines >= 2; }));
        // A record with the waiting terminal's MAC is all it takes; the open session finds it and
        // boots, even after the cancellation.
        AddSimpleRecord(300, "Made300", kNewMac);
        const BootResult result = waiting.get();
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_GE(result.statusLines.size(), 2u);
        EXPECT_EQ(result.statusLines[0], "Use Corviskline to configure terminal on Server BOOTHOST");
        EXPECT_EQ(result.statusLines[1], "Creation cancelled on Server BOOTHOST. Please reboot.");
        EXPECT_EQ(Line(result, "NAME"), "NAME='Made300'");
    }
}

TEST_F(UnknownTerminalTest, PasswordIsAskedUntilRightAndTheFifthWrongAnswerCloses)
{
    Settings("UnknownPassword='Gate 7'");
    for (const bool message : {true, false})
    {
        SCOPED_TRACE(message ? "message" : "raw");
        BootScript right = Terminal(kNewMac, message);
        // The first answer differs only in the case of one letter and must be refused, which gives
        // two prompts and one wrong answer.
        right.passwords = {"gate 7", "Gate 7"};
        right.hangUpAfterWaits = 1;
        const BootResult accepted = Boot(right);
        EXPECT_EQ(accepted.passwordPrompts, 2);
        EXPECT_EQ(accepted.wrongPasswords, 1);
        EXPECT_EQ(accepted.statusLines, std::vector<std::string>{"Use Corviskline to configure terminal on Server BOOTHOST"});

        BootScript guessing = Terminal(kNewMac, message);
        // More guesses than the server takes, so the end must come from the server and not from a
        // lack of answers.
        guessing.passwords = std::vector<std::string>(9, "guess");
        const BootResult closed = Boot(guessing);
        EXPECT_TRUE(closed.serverClosed) << closed.error;
        EXPECT_EQ(closed.passwordPrompts, 5);
        // The fifth wrong answer closes the connection instead of being reported as wrong, hence
        // five prompts but four refusals.
        EXPECT_EQ(closed.wrongPasswords, 4);
        EXPECT_EQ(UnknownRows(kNewMac), 0);
    }
    const std::vector<std::string> log = EventLog();
    const auto warnings = std::count_if(log.begin(), log.end(), [](const std::string& entry) {
        return entry.find(kNewMac) != std::string::npos && entry.find("127.0.0.1") != std::string::npos;
    });
    // Of the four boots over both protocols, just two entries name the terminal's MAC and address
    // together.
    EXPECT_EQ(warnings, 2);
    // The configured password must not turn up in the event log or in the boot log, whatever the
    // terminal sent.
    for (const std::string& entry : log) EXPECT_EQ(entry.find("Gate 7"), std::string::npos) << entry;
    EXPECT_FALSE(LogContains("Gate 7"));
}

TEST_F(UnknownTerminalTest, AutoCreatedTerminalBootsAsItsNewRecord)
{
    Settings("AutoCreate=1");
    AddDefaultTemplate();
    // One connection covers it all: the record is created, the terminal is told its new name and
    // gets the lines of that record.
    const BootResult message = Boot(Terminal(kNewMac));
    ASSERT_TRUE(message.ok) << message.error;
    EXPECT_EQ(message.statusLines, std::vector<std::string>{"AutoCreated As Terminal Auto0"});
    EXPECT_EQ(Line(message, "NAME"), "NAME='Auto0'");
    // Created terminals copy Replaceable from the template; this one is not to be offered.
    Exec("Update Terminals set Value='NO' where Attribute='Replaceable'");

    const BootResult raw = Boot(Terminal("02:aa:00:00:00:02", false));
    ASSERT_TRUE(raw.ok) << raw.error;
    // The raw session also shows the usual instruction after the creation, then goes on to boot
    // without help.
    EXPECT_EQ(raw.statusLines, (std::vector<std::string>{"AutoCreated As Terminal Auto1",
                                                          "Use Corviskline to configure terminal on Server BOOTHOST"}));
    EXPECT_EQ(Line(raw, "NAME"), "NAME='Auto1'");
    EXPECT_EQ(UnknownRows(kNewMac), 0);
}

TEST_F(UnknownTerminalTest, MessageSelectionWalksGroupsAndReplacesAnotherModelAfterTheNotice)
{
    AddReplaceableTree();
    // The template is replaceable too, yet it is missing from the expected lists: it is not
    // offered.
    AddDefaultTemplate();
    BootScript script = Terminal(kNewMac);
    // Previous at the top stays; an unknown id lists again; Hall opens; Previous returns; Old1.
    script.selections = {"-3", "999", "60", "-3", "60", "61"};
    const BootResult result = Boot(script);
    ASSERT_TRUE(result.ok) << result.error;
    // After the host name, entries come in threes of name, type and id. Creating uses -1 and going
    // back -3, both with an empty type.
    const std::vector<std::string> top = {"BOOTHOST", "Create new Terminal", "", "-1", "Hall", "Group", "60",
                                          "Same1", "Terminal", "63"};
    // Up1 is in this group as well, but its connection is UP, so only Old1 is listed.
    const std::vector<std::string> hall = {"BOOTHOST", "Previous", "", "-3", "Old1", "Terminal", "61"};
    // One list for each of the six selections: "-3" and "999" at the top bring the top again, "60"
    // opens Hall, "-3" returns, "60" opens it once more, and "61" picks Old1.
    EXPECT_EQ(result.selectionLists, (std::vector<std::vector<std::string>>{top, top, top, hall, top, hall}));
    // The notice appears because the record says VX200 and the terminal VX100. Neither model has a
    // manufacturer in the catalogue, so both are called Unknown.
    EXPECT_EQ(result.notices, (std::vector<std::vector<std::string>>{
                                  {"Old1 is a Unknown : VX200.", "This Terminal is a Unknown : VX100.",
                                   "This terminal may not boot correctly.",
                                   "Please check the terminal properties in Corviskline.",
                                   "To cancel this operation, reboot the terminal now..."}}));
    EXPECT_EQ(Line(result, "NAME"), "NAME='Old1'");
    // The terminal takes over record 61: its MAC and model are written there, while the name Old1
    // stays.
    EXPECT_EQ(Value("select Value from Terminals where TerminalId=61 and Attribute='MAC'"), kNewMac);
    EXPECT_EQ(Value("select Value from Terminals where TerminalId=61 and Attribute='Model'"), "VX100");
}

TEST_F(UnknownTerminalTest, ReplacingTheSameModelShowsNoNoticeAndHangingUpAtANoticeChangesNothing)
{
    AddReplaceableTree();
    // With this row the notice names the manufacturer of VX100 instead of Unknown.
    Exec("Insert into TerminalCapabilities (Model, Attribute, V1) values ('VX100', 'MANUFACTURER', 'Vyx')");
    for (const bool message : {true, false})
    {
        SCOPED_TRACE(message ? "message" : "raw");
        // The first round ends with Same1 holding the new MAC, which would make the terminal known
        // in the second. This puts the old one back; in the first round it changes nothing.
        Exec("Update Terminals set Value='02:bb:00:00:00:63' where TerminalId=63 and Attribute='MAC'");
        BootScript cancel = Terminal(kNewMac, message);
        // The message protocol selects by id and has to open group 60 first; the raw protocol
        // picks a name from one flat list.
        cancel.selections = message ? std::vector<std::string>{"60", "61"} : std::vector<std::string>{"Old1"};
        cancel.acknowledgeNotices = false;
        const BootResult cancelled = Boot(cancel);
        EXPECT_FALSE(cancelled.ok);
        ASSERT_EQ(cancelled.notices.size(), 1u);
        EXPECT_EQ(cancelled.notices[0][1], "This Terminal is a Vyx : VX100.");
        // The record is changed only after the notice has been acknowledged, so hanging up here
        // must leave the old MAC in place.
        EXPECT_EQ(Value("select Value from Terminals where TerminalId=61 and Attribute='MAC'"), "02:bb:00:00:00:61");

        BootScript same = Terminal(kNewMac, message);
        // Same1 already has the model VX100, so the replacement goes ahead without a notice.
        same.selections = message ? std::vector<std::string>{"63"} : std::vector<std::string>{"Same1"};
        const BootResult replaced = Boot(same);
        ASSERT_TRUE(replaced.ok) << replaced.error;
        EXPECT_TRUE(replaced.notices.empty());
        EXPECT_EQ(Line(replaced, "NAME"), "NAME='Same1'");
    }
}

TEST_F(UnknownTerminalTest, RawSelectionListsEveryOfflineTerminalWithItsGroupAndAsksAgainForAGoneName)
{
    AddReplaceableTree();
    BootScript script = Terminal(kNewMac, false);
    // Up1 is online and not in the list, so naming it brings a notice and the same list again. The
    // second answer ends the selection, and the terminal waits to be configured.
    script.selections = {"Up1", "Create New Terminal"};
    script.hangUpAfterWaits = 1;
    const BootResult result = Boot(script);
    // After the host name, entries come in pairs of name and group, with "None" for a terminal at
    // the top. Groups are not entries themselves, and the last pair creates a new terminal.
    const std::vector<std::string> list = {"BOOTHOST", "Old1", "Hall", "Same1", "None", "Create New Terminal", " "};
    EXPECT_EQ(result.selectionLists, (std::vector<std::vector<std::string>>{list, list}));
    EXPECT_EQ(result.notices, (std::vector<std::vector<std::string>>{{"Selection is no longer available"}}));
    EXPECT_EQ(result.statusLines, std::vector<std::string>{"Use Corviskline to configure terminal on Server BOOTHOST"});
}

TEST_F(UnknownTerminalTest, WithReplacementOffOrNoCandidateNoListIsShown)
{
    AddReplaceableTree();
    // Records to replace do exist, so the empty lists below are due to the setting alone.
    Settings("Replacement=0");
    for (const bool message : {true, false})
    {
        BootScript script = Terminal(kNewMac, message);
        script.hangUpAfterWaits = 1;
        const BootResult result = Boot(script);
        EXPECT_TRUE(result.selectionLists.empty());
        EXPECT_EQ(result.statusLines, std::vector<std::string>{"Use Corviskline to configure terminal on Server BOOTHOST"});
    }
}

// Rules of the raw protocol for terminals that have a record, or get one while they wait.
class RawBootTest : public BootSessionTest
{
};

TEST_F(RawBootTest, ALockedRecordBootsAtTheFirstPassButOneThatBecomesKnownWaitsForItsLock)
{
    AddSimpleRecord(300, "T300", kNewMac);
    Exec("Insert into Locks ([table], object, LockedBy) values ('Terminals', '300', 7)");
    // The record is found at the first pass, so the lock does not hold the terminal.
    const BootResult locked = Boot(Terminal(kNewMac, false));
    ASSERT_TRUE(locked.ok) << locked.error;

    // Takes the MAC away from the record, so the next boot starts as unknown and is registered.
    Exec("Update Terminals set Value='02:cc:00:00:00:00' where TerminalId=300 and Attribute='MAC'");
    WaitProgress progress;
    auto waiting = BootLater(progress.Watching(Terminal(kNewMac, false)));
    ASSERT_TRUE(WaitUntil([&] { return UnknownRows(kNewMac) == 1; }));
    // The record becomes known to the session that already waits, while the lock is still in
    // place.
    Exec("Update Terminals set Value='" + std::string(kNewMac) + "' where TerminalId=300 and Attribute='MAC'");
    // Two more waits: the session has looked again since the record became known, and still holds.
    const int waitsBefore = progress.waits;
    ASSERT_TRUE(WaitUntil([&] { return progress.waits >= waitsBefore + 2; }));
    // Asking with no waiting time only probes: a timeout means the dialogue is still running.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    Exec("Delete from Locks");
    const BootResult result = waiting.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Line(result, "NAME"), "NAME='T300'");
}

TEST_F(RawBootTest, TheStoredModelDecidesTheCatalogueWait)
{
    // Stored and reported model differ: the record says VX900, which has no catalogue row, and the
    // terminal says VX100, which would boot.
    AddSimpleRecord(300, "T300", kNewMac, "VX900");
    BootScript script = Terminal(kNewMac, false);
    script.model = "VX100";
    script.hangUpAfterWaits = 2;
    const BootResult held = Boot(script);
    // Two waits bring two equal lines, because the raw protocol repeats this status on each pass;
    // the message protocol shows it once.
    EXPECT_EQ(held.statusLines, std::vector<std::string>(2, "Model VX900 not in TermCap DB on BOOTHOST"));

    Exec("Update Terminals set Value='VX100' where TerminalId=300 and Attribute='Model'");
    // The reverse case: the reported model is the one without a catalogue row, and the terminal
    // boots all the same.
    script.model = "VX900";
    EXPECT_TRUE(Boot(script).ok);
}

// Boots that go wrong from outside: a silent terminal, a server that stops and texts that are too
// long.
class BootFaultTest : public BootSessionTest
{
};

TEST_F(BootFaultTest, ATerminalSilentAfterTheKeyOfferIsClosedAfterTheTimeOut)
{
    AddSimpleRecord(300, "T300", kNewMac);
    BootScript script = Terminal(kNewMac);
    script.key = termsim::SimKeyMode::Silent;
    const BootResult result = Boot(script);
    // The server has to close within the simulator's receive timeout of ten seconds; otherwise the
    // dialogue would end without serverClosed.
    EXPECT_TRUE(result.serverClosed) << result.error;
    EXPECT_FALSE(result.ok);
}

TEST_F(BootFaultTest, AStopEndsHeldSessionsWithoutWaitingForTheHold)
{
    // Ten minutes, set before the first boot: if a stop had to wait for the hold to run out, the
    // test would not finish in reasonable time.
    boot.timings.holdMs = 600000;
    Exec("Update BrevaneConfig set AllowUnknown=0");
    WaitProgress heldProgress, disabledProgress;
    auto held = BootLater(heldProgress.Watching(Terminal(kNewMac)));
    // Added after the first boot has begun. The two sessions are held for different reasons and
    // over different protocols, one refused and one disabled.
    AddSimpleRecord(300, "T300", "02:aa:00:00:00:02", "VX100", {{"Disabled", "YES"}});
    auto disabled = BootLater(disabledProgress.Watching(Terminal("02:aa:00:00:00:02", false)));
    ASSERT_TRUE(WaitUntil([&] { return slots.CountBusy() == 2; }));
    // Both sessions are in their hold.
    ASSERT_TRUE(WaitUntil([&] { return heldProgress.waits >= 1 && disabledProgress.waits >= 1; }));
    // Destroying the listener is the stop. TearDown resets the pointer again, which does nothing
    // on an empty one.
    listener.reset();
    EXPECT_TRUE(held.get().serverClosed);
    EXPECT_TRUE(disabled.get().serverClosed);
}

TEST_F(BootFaultTest, LongTextsFromTheTerminalEndOrAreCut)
{
    // A model above 1023 bytes ends the raw session; a stored model that long is cut in the status line.
    BootScript longModel = Terminal(kNewMac, false);
    // One byte above the limit of 1023.
    longModel.model = std::string(1024, 'm');
    EXPECT_TRUE(Boot(longModel).serverClosed);

    const std::string stored(1100, 'x');
    AddSimpleRecord(300, "T300", kNewMac, stored);
    BootScript script = Terminal(kNewMac, false);
    script.hangUpAfterWaits = 1;
    const BootResult held = Boot(script);
    ASSERT_EQ(held.statusLines.size(), 1u);
    // "Model " takes 6 of the 1023 bytes, so 1017 characters of the stored model remain and the
    // rest of the sentence is lost.
    EXPECT_EQ(held.statusLines[0], ("Model " + stored + " not in TermCap DB on BOOTHOST").substr(0, 1023));
}

}  // namespace
