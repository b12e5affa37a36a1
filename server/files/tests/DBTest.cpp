/*
 * Tests the text-table database: its stream format, how loading merges into existing tables, and
 * the queries, changes, callbacks and locks of a table. The helpers turn byte lists into temporary
 * files and back, so expected streams can be spelled out in the tests. The later tests share a
 * fixture whose change callback records operations and keys. Those records grow through a test, so
 * the order of its calls decides what is expected at the end.
 */
#include "DB.h"
#include "DBStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The returned handle owns the temporary file. Tests pass .get() of the unnamed handle to load,
// which works because the handle lives to the end of that full expression.
File FileWith(const Bytes& bytes)
{
    File file(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
    return file;
}

Bytes Saved(CDB& db)
{
    File file(std::tmpfile());
    db.save(file.get());
    // save leaves the position behind its last byte, so ftell gives the stream's length.
    Bytes bytes(size_t(std::ftell(file.get())));
    std::rewind(file.get());
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Stream(std::initializer_list<std::string> items)
{
    // Items: "#n" is a 32-bit integer, anything else a zero-terminated string.
    Bytes bytes;
    for (const auto& item : items) {
        // A lone "#" stays a string because of the size test. Integers go out lowest byte first,
        // and negative ones wrap: "#2" gives 2, 0, 0, 0 and "#-1" four bytes of 0xFF.
        if (item.size() > 1 && item[0] == '#') {
            const uint32_t v = uint32_t(std::stol(item.substr(1)));
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        } else {
            bytes.insert(bytes.end(), item.begin(), item.end());
            bytes.push_back(0);
        }
    }
    return bytes;
}

CDB_List Rows(CDB_Table& table)
{
    CDB_List names, cells;
    table.getcolnames(names);
    table.select({}, {}, names, cells);
    return cells;
}

TEST(CDB, EmptyDatabaseIsFourZeroBytesAndReadsBackEmpty)
{
    CDB db;
    EXPECT_EQ(Saved(db), Bytes(4, 0));
    CDB loaded;
    loaded.load(FileWith(Bytes(4, 0)).get());
    EXPECT_EQ(loaded.gettable(0), nullptr);
}

TEST(CDB, OneTableIsWrittenAsTheExpectedEighteenBytes)
{
    CDB db;
    db.addtable("T", {"A"}, {"x"}, true);
    db.addtable("Unsaved", {"B"}, {}, false);
    // Table count 1 (4 bytes), table name (2), column count 1 (4), column name and default (2
    // each), row count 0 (4) make 18. The table added with false is neither written nor counted.
    const Bytes expected = {1, 0, 0, 0, 'T', 0, 1, 0, 0, 0, 'A', 0, 'x', 0, 0, 0, 0, 0};
    EXPECT_EQ(Saved(db), expected);
}

TEST(CDB, RoundTripKeepsTablesRowsAndDefaults)
{
    CDB db;
    db.addtable("Models", {"Model", "Attribute", "V1"}, {"", "", "none"}, true);
    db.addtable("Empty", {}, {}, true);
    CDB_Table* models = db.findtable("Models");
    models->insert({"M1", "Audio", "yes"});
    // This row gives no V1 and the next one no Attribute; both cells are filled from the column
    // defaults, here "none".
    models->insert({"M2", "Video"});
    models->insert({"Model", "V1"}, {"M3", "\xe9t\xe9"});
    CDB loaded;
    loaded.load(FileWith(Saved(db)).get());
    CDB_Table* t = loaded.findtable("Models");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Rows(*t), (CDB_List{"M1", "Audio", "yes", "M2", "Video", "none", "M3", "", "\xe9t\xe9"}));
    CDB_List defaults;
    t->select({}, {}, {"DEFAULTS:"}, defaults);
    EXPECT_EQ(defaults, (CDB_List{"", "", "none"}));
    // Rows read from the file do not count as a change in a table that load itself created.
    EXPECT_FALSE(t->changedflag());
    ASSERT_NE(loaded.findtable("Empty"), nullptr);
    EXPECT_EQ(loaded.findtable("models"), nullptr);  // table names keep their case
}

TEST(CDB, LoadMatchesColumnsOfATableDefinedBeforehandByName)
{
    CDB db;
    db.addtable("T", {"A", "B", "C"}, {"1", "2", "3"}, true);
    // The file lists B before A and has no C. Cells reach their columns by name, and C takes 3,
    // the default set before the load.
    db.load(FileWith(Stream({"#1", "T", "#2", "B", "A", "db", "da", "#1", "b", "a"})).get());
    CDB_Table* t = db.findtable("T");
    EXPECT_EQ(Rows(*t), (CDB_List{"a", "b", "3"}));
    EXPECT_TRUE(t->changedflag());
    EXPECT_TRUE(db.ischanged());
    // A file column the table lacks is dropped.
    db.load(FileWith(Stream({"#1", "T", "#2", "Z", "c", "", "", "#1", "z", "C"})).get());
    EXPECT_EQ(Rows(*t), (CDB_List{"a", "b", "3", "1", "2", "C"}));
}

TEST(CDB, MalformedStreamsFailCleanlyAndKeepWhatWasRead)
{
    // Each tail follows a complete table T with one row v. It starts a second table U that breaks
    // off or claims a count the file cannot hold.
    struct Case { const char* what; Bytes tail; } cases[] = {
        {"string runs to the end", Bytes{'U', 'a', 'b'}},
        {"short integer", Stream({"U"}) + Bytes{1, 0}},
        {"column count beyond the bytes left", Stream({"U", "#100000000"})},
        {"row count beyond the bytes left", Stream({"U", "#1", "A", "x", "#2147483647"})},
        {"rows of no columns beyond the bytes left", Stream({"U", "#0", "#2000000000"})},
        {"negative column count", Stream({"U", "#-1"})},
        {"row ends early", Stream({"U", "#2", "A", "B", "", "", "#1", "a"})},
    };
    for (const auto& c : cases) {
        CDB db;
        try {
            db.load(FileWith(Stream({"#2", "T", "#1", "A", "x", "#1", "v"}) + c.tail).get());
            ADD_FAILURE() << c.what;
        } catch (const CDBStreamError& e) {
            EXPECT_NE(e.code(), 0u) << c.what;
        }
        CDB_Table* t = db.findtable("T");
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(Rows(*t), CDB_List{"v"}) << c.what;
        // Whether U exists depends on how far load got, but a failed load must not leave it
        // locked.
        if (CDB_Table* u = db.findtable("U")) {
            EXPECT_FALSE(u->islocked()) << c.what;
        }
    }
    CDB db;
    EXPECT_THROW(db.load(FileWith(Stream({"#1000000", "T"})).get()), CDBStreamError);
    // Rows of no columns take no bytes, yet together they may not outnumber the file's bytes.
    const Bytes padding(30, 'p');
    // The tables take 4 + 3 * 10 = 34 bytes and the padding 30, so the file has 64. A claim of 30
    // rows fits the bytes left after each table's header, the last one exactly; it is the sum of
    // 90 that exceeds the file.
    EXPECT_THROW(db.load(FileWith(Stream({"#3", "A", "#0", "#30", "B", "#0", "#30", "C", "#0", "#30"}) + padding).get()),
                 CDBStreamError);
}

TEST(CDB, ListtablesGivesTheAskedPropertiesPerTable)
{
    CDB db;
    db.addtable("One", {"A"}, {}, true);
    db.addtable("Two", {"A", "B"}, {}, false);
    db.findtable("Two")->insert({"1", "2"});
    CDB_List out;
    // Property names ignore case, and the values come table by table in the order asked.
    db.listtables({"names", "ROWS"}, out);
    EXPECT_EQ(out, (CDB_List{"One", "0", "Two", "1"}));
    out.clear();
    db.listtables({"save", "columns", "bogus", "changed"}, out);
    // The unknown name adds nothing, so each table yields three values. Two answers NO to changed
    // despite its inserted row; it was added with saving off.
    EXPECT_EQ(out, (CDB_List{"YES", "1", "NO", "NO", "2", "NO"}));
    out.clear();
    db.listtables({}, out);
    EXPECT_EQ(out, (CDB_List{"One", "Two"}));
}

TEST(CDB, AssignmentCopiesTablesAndDropsTheOnesTheOtherLacks)
{
    CDB a, b;
    a.addtable("Keep", {"A"}, {}, true);
    a.addtable("Drop", {"A"}, {}, true);
    b.addtable("Keep", {"A", "B"}, {}, true);
    b.addtable("New", {"C"}, {}, true);
    b.findtable("Keep")->insert({"1", "2"});
    a = b;
    CDB_List names;
    a.listtables({}, names);
    EXPECT_EQ(names, (CDB_List{"Keep", "New"}));
    EXPECT_EQ(Rows(*a.findtable("Keep")), (CDB_List{"1", "2"}));
    EXPECT_TRUE(a.findtable("Keep")->changedflag());
    // A row added to b after the assignment must not appear in a, so the two cannot share their
    // rows.
    b.findtable("Keep")->insert({"3", "4"});
    EXPECT_EQ(a.findtable("Keep")->getrowcount(), 1);
}

// The four rows are chosen for edge cases: x and X differ in case alone, the kinds repeat, and 12z
// is a number followed by a letter. t points at the table inside db and does not own it.
class CDBTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.addtable("T", {"Id", "Name", "Kind"}, {"0", "", "k"}, true);
        t = db.findtable("T");
        for (const CDB_List& row : {CDB_List{"1", "x", "a"}, {"7", "X", "b"}, {"3", "y", "a"}, {"12z", "z", "b"}})
            t->insert(row);
        // Set after the rows are in, so ops and notified start empty. ops gets one entry per
        // callback, while notified strings the keys of successive callbacks together.
        t->setchangecallback([this](const std::string&, const std::string& op, const CDB_List& keys,
                                    const CDB_List*, const CDB_List*) {
            ops.push_back(op);
            notified.insert(notified.end(), keys.begin(), keys.end());
        });
    }
    CDB_List Select(const CDB_List& wc, const CDB_List& wv, const CDB_List& sel)
    {
        CDB_List out;
        t->select(wc, wv, sel, out);
        return out;
    }
    CDB db;
    CDB_Table* t = nullptr;
    CDB_List ops, notified;
};

TEST_F(CDBTableTest, SelectMatchesWithoutCaseAndHonoursNegation)
{
    // HIGHEST reads the number at the start of a cell, so 12z counts as 12 and beats 7; with no
    // rows it gives -1, where SUM gives 0. SUM over kind a is 1 + 3 = 4. A missing condition
    // column matches nothing, while a missing selected column is left out of the result.
    struct Case { CDB_List wc, wv, sel, expected; } cases[] = {
        {{"name"}, {"x"}, {"Id"}, {"1", "7"}},
        {{"Name"}, {"!x"}, {"Id", "Kind"}, {"3", "a", "12z", "b"}},
        {{"Name", "Kind"}, {"X", "b"}, {"Id"}, {"7"}},
        {{}, {}, {"Kind", "Id"}, {"a", "1", "b", "7", "a", "3", "b", "12z"}},
        {{"Missing"}, {"x"}, {"Id"}, {}},
        {{"Name"}, {"x"}, {"Missing", "Id"}, {"1", "7"}},
        {{"Name"}, {"none"}, {"HIGHEST:Id"}, {"-1"}},
        {{"Name"}, {"none"}, {"SUM:Id"}, {"0"}},
        {{}, {}, {"HIGHEST:Id"}, {"12"}},
        {{"Kind"}, {"A"}, {"SUM:Id"}, {"4"}},
        {{}, {}, {"UNIQUE:Kind"}, {"a", "b"}},
        {{"Name"}, {"none"}, {"COLNAMES:"}, {"Id", "Name", "Kind"}},
        {{}, {}, {"DEFAULTS:ignored"}, {"0", "", "k"}},
        {{}, {}, {"OTHER:Id"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Select(c.wc, c.wv, c.sel), c.expected) << c.sel[0];
    // select appends to out, and UNIQUE also skips values that were there before the call, so b is
    // not added again.
    CDB_List out{"b"};
    t->select({}, {}, {"UNIQUE:Kind"}, out);
    EXPECT_EQ(out, (CDB_List{"b", "a"}));
}

TEST_F(CDBTableTest, UpdateRemoveAndInsertReportTheirKeys)
{
    // Both rows of kind b change, including the very column they were selected by, and the unknown
    // column is passed over.
    EXPECT_TRUE(t->update({"Kind"}, {"b"}, {"Name", "Missing", "Kind"}, {"u", "ignored", "c"}));
    EXPECT_EQ(Select({"Kind"}, {"c"}, {"Id", "Name"}), (CDB_List{"7", "u", "12z", "u"}));
    EXPECT_FALSE(t->update({"Kind"}, {"none"}, {"Name"}, {"v"}));
    t->remove({"Kind"}, {"a"});
    EXPECT_EQ(Select({}, {}, {"Id"}), (CDB_List{"7", "12z"}));
    EXPECT_TRUE(t->updateinsert({"Id"}, {"99"}, {"Id", "Name"}, {"99", "new"}));
    EXPECT_EQ(Select({"Id"}, {"99"}, {"Name", "Kind"}), (CDB_List{"new", "k"}));
    // The update that matched nothing made no callback, and updateinsert reported a plain insert
    // because Id 99 was absent.
    EXPECT_EQ(ops, (CDB_List{"update", "del", "insert"}));
    EXPECT_EQ(notified, (CDB_List{"7", "12z", "1", "3", "99"}));
    EXPECT_TRUE(t->changedflag());
}

TEST_F(CDBTableTest, InsertByNamesTakesGroupsAndRefusesValuesWithoutColumns)
{
    EXPECT_FALSE(t->insert(CDB_List{}, CDB_List{"lost"}));
    EXPECT_EQ(t->getrowcount(), 4);
    // Five values for two columns make three rows: p with 20, q with 21, and r, whose Id falls
    // back to the default 0.
    EXPECT_TRUE(t->insert({"Name", "Id"}, {"p", "20", "q", "21", "r"}));
    EXPECT_EQ(Select({"Id"}, {"!1"}, {"Id", "Name"}),
              (CDB_List{"7", "X", "3", "y", "12z", "z", "20", "p", "21", "q", "0", "r"}));
    // An empty value list still inserts one row of defaults, which takes the table from 7 rows to
    // 8.
    EXPECT_TRUE(t->insert(CDB_List{"Id"}, CDB_List{}));
    EXPECT_EQ(t->getrowcount(), 8);
    // The keys come from Id, although the call named the Name column first.
    EXPECT_EQ(notified, (CDB_List{"20", "21", "0", "0"}));
}

TEST_F(CDBTableTest, SuspendedListenerGetsOneCallbackOnResume)
{
    std::vector<std::string> heard;
    t->addlistener(5);
    // A cookie that is already registered is refused with 0 and not added twice, hence the count
    // of 1 below.
    EXPECT_EQ(t->addlistener(5), 0u);
    t->setlistenercallback([&](const std::vector<uint32_t>& cookies, const std::string&, const std::string& op,
                               const CDB_List&, const CDB_List* columns, const CDB_List*) {
        heard.push_back(op + ":" + std::to_string(cookies.size()) + (columns ? "+args" : ""));
    });
    // The remove and the update go unheard while suspended. Resuming reports them as one operation
    // named Callback, without columns.
    t->suspendnotify(true, {});
    t->remove({"Id"}, {"1"});
    t->update({"Id"}, {"3"}, {"Name"}, {"w"});
    EXPECT_TRUE(heard.empty());
    t->suspendnotify(false, {"k"});
    t->setpassarguments(false);
    t->removelistener(5);
    // With its last listener gone the callback still runs, now with no cookies, and columns is
    // null because arguments are off.
    t->remove({"Id"}, {"3"});
    EXPECT_EQ(heard, (CDB_List{"Callback:1", "del:0"}));
}

TEST_F(CDBTableTest, LockIsHeldPerTable)
{
    EXPECT_FALSE(t->islocked());
    ASSERT_TRUE(t->lock(100));
    // The start values are the opposite of what is expected, so the checks cannot pass unless the
    // thread has set both.
    bool lockedElsewhere = false, gotIt = true;
    std::thread([&] {
        lockedElsewhere = t->islocked();
        gotIt = t->lock(10);
    }).join();
    EXPECT_TRUE(lockedElsewhere);
    EXPECT_FALSE(gotIt);
    t->unlock();
}

}  // namespace
