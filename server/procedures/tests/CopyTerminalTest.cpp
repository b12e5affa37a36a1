#include "ProceduresFixture.h"

namespace {

class CopyTerminalTest : public ProceduresFixture
{
protected:
    // Terminal 5 in group 2 with the attributes a copy replaces, one it keeps and a module; 6 at
    // the top without a user name.
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (2, 0), (5, 2), (6, 0)");
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Type, Value, UseGroupValue) VALUES"
            " (5, 'Name', 'string', 'src', 0), (5, 'MAC', 'string', '00:11:22:33:44:55', 0),"
            " (5, 'Model', 'string', 'RK-20-100', 0), (5, 'Username', 'string', 'operator', 0),"
            " (5, 'Password', 'string', 'secret', 0), (5, 'VideoMode', 'integer', '800x600', 1),"
            " (6, 'Name', 'string', 'top', 0), (6, 'Mac', 'string', 'aa', 0)");
        Sql("INSERT INTO ConfiguredModules (ModId, TermId, [Order]) VALUES ('audio', 5, 1)");
    }

    CDataTable Copy(int64_t source, const std::string& name, CDataTable output = CDataTable())
    {
        return RunAs(kAdmin, "CopyTerminal",
                     TextTable({"SourceId|NewName|NewModel|NewMac",
                                std::to_string(source) + "|" + name + "|RK-40-100|66:77:88:99:AA:BB"}),
                     std::move(output));
    }

    Lines Attributes(const std::string& id)
    {
        return Dump(Rows("select Attribute, Type, Value, UseGroupValue from Terminals where TerminalId = " + id +
                         " order by id"));
    }
};

TEST_F(CopyTerminalTest, CopyTakesTheSourcesPlaceAndRowsWithItsOwnIdentity)
{
    const CDataTable answer = Copy(5, "copy");
    ASSERT_EQ(answer.GetRowCount(), 1);
    EXPECT_EQ(answer.GetColumnName(0), "Id");
    EXPECT_EQ(answer.GetColumnTypeAt(0), 3);
    const std::string id = answer.GetStringAt(0, 0);
    EXPECT_EQ(Dump(Rows("select ParentId from Tree where TerminalId = " + id)), (Lines{"ParentId", "2"}));
    EXPECT_EQ(Attributes(id), (Lines{"Attribute|Type|Value|UseGroupValue", "Name|string|copy|0",
                                     "MAC|string|66:77:88:99:AA:BB|0", "Model|string|RK-40-100|0",
                                     "Username|string|copy|0", "Password|string||0", "VideoMode|integer|800x600|1"}));
    EXPECT_EQ(Rows("select * from Terminals where TerminalId = " + id + " and Value is null").GetRowCount(), 1);
    EXPECT_EQ(Rows("select * from ConfiguredModules").GetRowCount(), 1);
    EXPECT_EQ(Attributes("5")[2], "MAC|string|00:11:22:33:44:55|0");
}

TEST_F(CopyTerminalTest, TopLevelSourceWithoutUserName)
{
    const std::string id = Copy(6, "second").GetStringAt(0, 0);
    EXPECT_EQ(Dump(Rows("select ParentId from Tree where TerminalId = " + id)), (Lines{"ParentId", "0"}));
    EXPECT_EQ(Attributes(id), (Lines{"Attribute|Type|Value|UseGroupValue", "Name|string|second|0",
                                     "Mac|string|66:77:88:99:AA:BB|0"}));
}

TEST_F(CopyTerminalTest, NothingIsWrittenWithoutASourceOrWhenTheRowsCannotBeStored)
{
    const CDataTable before = Rows("select (select count(*) from Tree) || '/' || (select count(*) from Terminals)");
    EXPECT_EQ(Dump(Copy(9, "ghost", TextTable({"kept", "x"}))), (Lines{"kept", "x"}));
    EXPECT_EQ(Dump(Copy(0, "root", TextTable({"kept", "x"}))), (Lines{"kept", "x"}));

    Sql("CREATE TRIGGER RefuseCopies BEFORE INSERT ON Terminals WHEN NEW.Value = 'refused'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(Dump(Copy(5, "refused", TextTable({"kept", "x"}))), (Lines{"kept", "x"}));
    EXPECT_EQ(Dump(Rows("select (select count(*) from Tree) || '/' || (select count(*) from Terminals)")),
              Dump(before));
}

}  // namespace
