/*
 * Drives the DataTable commands from Tcl scripts and checks the tables behind the script values
 * from C++. Each test gets its own interpreter with the commands registered, runs scripts through
 * Run or Error, and may fetch the table held by a variable to read or change it directly. A value
 * can be a table made by a command or a text that reads as one. The two behave differently when
 * changed while shared, which the later tests pin down.
 */
#include "TclDataTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TclDataTable : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTableCommands(m_tcl); }

    // Evaluates and expects success; the result text.
    std::string Run(const std::string& script)
    {
        // A failed expectation does not stop the test, because the fatal gtest macros cannot be
        // used in a function that returns a value. The caller then gets the error message as the
        // result.
        EXPECT_EQ(m_tcl.Eval(script), TCL_OK) << script << ": " << m_tcl.GetStringResult();
        return m_tcl.GetStringResult();
    }
    // Evaluates and expects an error; the message.
    std::string Error(const std::string& script)
    {
        EXPECT_EQ(m_tcl.Eval(script), TCL_ERROR) << script << ": " << m_tcl.GetStringResult();
        return m_tcl.GetStringResult();
    }
    CDataTable* Variable(const char* name)
    {
        // The variable's object is returned without an added reference. The table belongs to that
        // value, so the pointer must not be used after the variable is set to something else.
        Tcl_Obj* value = Tcl_GetVar2Ex(m_tcl.GetInterp(), name, nullptr, 0);
        return value ? GetDataTableFromObj(value) : nullptr;
    }
    void BuildTerminals()
    {
        // Columns are id 0, name 1, score 2 and flags 3. The word int makes a 64-bit column (type
        // 3) and int32 a 32-bit one (type 2).
        Run("set t [DataTable::Create];"
            "DataTable::AddCol $t id int; DataTable::AddCol $t name text;"
            "DataTable::AddCol $t score real; DataTable::AddCol $t flags int32;"
            "DataTable::AddRow $t {7 press4 2.5 0}; DataTable::AddRow $t {9 Lathe 1.25 3}");
    }

    CTclInterpreter m_tcl;
};

TEST_F(TclDataTable, ScriptBuildsATableAndGetAtReturnsTypedObjects)
{
    BuildTerminals();
    EXPECT_EQ(Run("list [DataTable::RowCount $t] [DataTable::ColumnCount $t]"), "2 4");
    CDataTable* table = Variable("t");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetColumnTypeAt(0), 3);
    EXPECT_EQ(table->GetColumnTypeAt(3), 2);
    EXPECT_EQ(table->GetInt64At(1, 0), 9);
    // Stored in a 32-bit column and handed to Tcl as unsigned, so -1 reads as 4294967295.
    table->SetIntAt(0, 3, -1);

    struct Case { const char* address; const char* type; const char* text; };
    // A column is given by name, without regard to case, or by index. [expr {1}] passes an integer
    // object, and as no column is named 1 it selects name. An empty type stands for a result
    // without an internal Tcl type, which is how text cells come back.
    const Case cases[] = {
        {"0 id", "int", "7"},          {"1 NAME", "", "Lathe"},        {"1 score", "double", "1.25"},
        {"0 flags", "int", "4294967295"}, {"1 [expr {1}]", "", "Lathe"}, {"0 0", "int", "7"},
    };
    for (const Case& c : cases)
    {
        const std::string script = std::string("DataTable::GetAt $t ") + c.address;
        ASSERT_EQ(m_tcl.Eval(script), TCL_OK) << script << ": " << m_tcl.GetStringResult();
        EXPECT_EQ(m_tcl.GetStringResult(), c.text) << c.address;
        const Tcl_ObjType* type = m_tcl.GetObjResult()->typePtr;
        EXPECT_STREQ(type ? type->name : "", c.type) << c.address << ": reading the text keeps the type";
    }
    Run("DataTable::AddCol $t image blob");
    // The length is given because the bytes start with a zero. The pointer fetched earlier still
    // serves after AddCol, since a made table is changed in place.
    table->SetBlobAt(1, 4, CBlob(std::string_view("\x00\x01\xff", 3)));
    EXPECT_EQ(Run("binary scan [DataTable::GetAt $t 1 image] H* hex; set hex"), "0001ff") << "a blob cell gives its bytes";
    Run("DataTable::SetAt $t 1 score 3.5; DataTable::SetAt $t 0 1 drill");
    EXPECT_DOUBLE_EQ(table->GetDoubleAt(1, 2), 3.5);
    EXPECT_EQ(Run("DataTable::GetAt $t 0 name"), "drill");
}

TEST_F(TclDataTable, CellAddressesOutOfRange)
{
    BuildTerminals();
    // This table has a column but no row, so even address 0 0 is outside it.
    Run("set empty [DataTable::Create]; DataTable::AddCol $empty a text");
    for (const char* address : {"$empty 0 0", "$t 2 0", "$t 0 4", "$t -1 0", "$t 0 -1", "$t 0 nosuchcolumn"})
        EXPECT_EQ(Error(std::string("DataTable::GetAt ") + address), "Row or column out of range") << address;
    EXPECT_EQ(Error("DataTable::SetAt $t 5 0 x"), "Row or column out of range");
    // Only the column may be a name. A row that is no integer gives Tcl's own conversion message
    // instead of the range error.
    EXPECT_EQ(Error("DataTable::GetAt $t x 0"), "expected integer but got \"x\"");
}

TEST_F(TclDataTable, NumericColumnNameIsFoundBeforeTheIndex)
{
    Run("set t [DataTable::Create]; foreach c {a b c 3 e} {DataTable::AddCol $t $c text};"
        "DataTable::AddRow $t {va vb vc v3 ve}");
    EXPECT_EQ(Run("DataTable::GetAt $t 0 3"), "v3") << "the column named 3";
    // Dropping the column moves e from index 4 to 3, so the same address now reads its cell.
    Run("DataTable::DropCol $t 3");
    EXPECT_EQ(Run("DataTable::GetAt $t 0 3"), "ve") << "index 3 once no column has that name";
}

TEST_F(TclDataTable, AddRowAsListAddsNumberedTextColumns)
{
    // The list has two values more than the table has columns. Each extra value gets a text column
    // named after its position, here 1 and 2.
    Run("set t [DataTable::Create]; DataTable::AddCol $t first int; DataTable::AddRow $t {1 b c}");
    const CDataTable* table = Variable("t");
    ASSERT_EQ(table->GetColumnCount(), 3);
    EXPECT_EQ(table->GetColumnName(1), "1");
    EXPECT_EQ(table->GetColumnName(2), "2");
    EXPECT_EQ(table->GetColumnTypeAt(2), 1);
    EXPECT_EQ(Run("list [DataTable::GetAt $t 0 0] [DataTable::GetAt $t 0 1] [DataTable::GetAt $t 0 2]"), "1 b c");
    // A malformed list is reported with Tcl's own parse message.
    EXPECT_EQ(Error("DataTable::AddRow $t {a {b}c}"), "list element in braces followed by \"c\" instead of space");
}

TEST_F(TclDataTable, AddRowFromAnArrayTypesNewColumns)
{
    // The last argument is the name of an array, not a list of values. Element * lists the columns
    // in order and + gives their types by position. The empty word for id makes a text column
    // although its value is an integer object, and missing has neither a type word nor an element.
    Run("set t [DataTable::Create];"
        "set r(*) {id name score flags missing}; set r(+) {{} {} {} int32};"
        "set r(id) [expr {5}]; set r(name) press; set r(score) [expr {2.5}]; set r(flags) 12;"
        "DataTable::AddRow $t r");
    const CDataTable* table = Variable("t");
    ASSERT_EQ(table->GetColumnCount(), 5);
    ASSERT_EQ(table->GetRowCount(), 1);
    // "+" words win where present; an empty word makes a text column.
    EXPECT_EQ(table->GetColumnTypeAt(0), 1);
    EXPECT_EQ(table->GetColumnTypeAt(3), 2);
    EXPECT_EQ(table->GetIntAt(0, 3), 12);
    EXPECT_EQ(table->GetStringAt(0, 4), "") << "a listed name without element keeps the default";

    // Without a + element the type comes from the kind of value: expr yields integer and double
    // objects, a plain word is text. The second AddRow finds the columns in place and adds only a
    // row.
    Run("set u [DataTable::Create]; set s(*) {id score name}; set s(id) [expr {6}]; set s(score) [expr {0.5}];"
        "set s(name) x; DataTable::AddRow $u s; set s(id) [expr {7}]; DataTable::AddRow $u s");
    const CDataTable* typed = Variable("u");
    EXPECT_EQ(typed->GetColumnTypeAt(0), 3) << "an integer object makes a 64-bit column";
    EXPECT_EQ(typed->GetColumnTypeAt(1), 6) << "a double object makes a double column";
    EXPECT_EQ(typed->GetColumnTypeAt(2), 1);
    EXPECT_EQ(typed->GetRowCount(), 2);
    EXPECT_EQ(typed->GetInt64At(1, 0), 7);
    Run("set n(*) {}; DataTable::AddRow $u n");
    EXPECT_EQ(typed->GetRowCount(), 2) << "an empty name list adds no row";
}

TEST_F(TclDataTable, TextFormEscapesWhatItQuotesAndRoundTrips)
{
    Run("set t [DataTable::Create]; DataTable::AddCol $t id int; DataTable::AddCol $t name text;"
        "DataTable::AddRow $t {1 {Press 4}}");
    // The text form is a list of names, a list of types and then one list per row.
    EXPECT_EQ(Run("set t"), "{\"id\" \"name\"} {\"int\" \"text\"} {\"1\" \"Press 4\"}");

    const std::string awkward[] = {"say \"hi\"", "C:\\Brevane\\", "{open", "close} [x] $y", "", "tab\there"};
    Run("set t [DataTable::Create]; DataTable::AddCol $t v text; DataTable::AddCol $t n real");
    CDataTable* table = Variable("t");
    for (const std::string& text : awkward)
    {
        const int64_t row = table->AddRows(1);
        // Filled from C++ so that no script quoting touches the text before the table writes it
        // out.
        table->SetStringAt(row, 0, text);
        table->SetDoubleAt(row, 1, 0.25 * static_cast<double>(row));
    }
    // Taking the string range goes through the text form, so the row count of the copy depends on
    // that text being read back into a table.
    Run("set text [string range $t 0 end]; set back [DataTable::RowCount $text]");
    EXPECT_EQ(m_tcl.GetStringResult(), "6");
    const CDataTable* copy = Variable("text");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetColumnCount(), 2);
    EXPECT_EQ(copy->GetColumnTypeAt(1), 6);
    for (int64_t row = 0; row < 6; ++row)
    {
        EXPECT_EQ(copy->GetStringAt(row, 0), awkward[row]);
        EXPECT_DOUBLE_EQ(copy->GetDoubleAt(row, 1), 0.25 * static_cast<double>(row));
    }
}

TEST_F(TclDataTable, ArgumentsThatAreNoDatatableGiveAnError)
{
    // The list includes texts with nearly the right shape: a row with two cells for one column, a
    // name without a type, and an unmatched brace. They give the same message as plain words, not
    // a list parse error.
    for (const char* script : {"DataTable::RowCount hello", "DataTable::ColumnCount [expr {1 + 1}]",
                               "DataTable::GetAt {} 0 0", "DataTable::SetAt [list 1 2 3] 0 0 x",
                               "DataTable::AddRow {a b} {x}", "DataTable::AddCol {{a} {text} {1 2}} c text",
                               "DataTable::DropRow {{a} {}} 0", "DataTable::FindValue \"\\{\" a b c"})
        EXPECT_EQ(Error(script), "Invalid data type") << script;
    EXPECT_EQ(Run("set s {{\"a\"} {\"int32\"} {\"12\"}}; DataTable::GetAt $s 0 a"), "12")
        << "a datatable text reads as a table";
}

TEST_F(TclDataTable, WrongArgumentCounts)
{
    Run("set t [DataTable::Create]");
    struct Case { const char* script; const char* message; };
    // The whole message is compared, so rewording a command's usage text fails here.
    const Case cases[] = {
        {"DataTable::RowCount $t extra", "wrong # args: should be \"DataTable::RowCount\""},
        {"DataTable::ColumnCount", "wrong # args: should be \"DataTable::ColumnCount\""},
        {"DataTable::GetAt $t 0", "wrong # args: should be \"DataTable::GetAt o1 o2\""},
        {"DataTable::AddRow $t", "wrong # args: should be \"DataTable::AddRow table rowlist\""},
        {"DataTable::DropRow $t 0 1 2", "wrong # args: should be \"DataTable::DropRow table row [count]\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.script), c.message) << c.script;
}

TEST_F(TclDataTable, DropRowsAndColumns)
{
    BuildTerminals();
    // Without a count one row is dropped, which moves the row with id 9 up to row 0.
    Run("DataTable::AddRow $t {11 drill 0 0}; DataTable::DropRow $t 0");
    EXPECT_EQ(Run("DataTable::GetAt $t 0 id"), "9");
    Run("DataTable::DropRow $t 0 2");
    EXPECT_EQ(Run("DataTable::RowCount $t"), "0");
    Run("DataTable::AddRow $t {1 a 0 0}");
    // One row is left. Row 1 lies past it, and a count of 2 from row 0 is refused instead of being
    // cut down to what is there.
    for (const char* drop : {"DataTable::DropRow $t 1", "DataTable::DropRow $t 0 2", "DataTable::DropRow $t -1",
                             "DataTable::DropRow $t 0 -1"})
        EXPECT_EQ(Error(drop), "Row or column out of range") << drop;
    // The name matches without regard to case. Dropping an unknown column is no error, unlike
    // dropping an unknown row, so four columns become three.
    Run("DataTable::DropCol $t Score; DataTable::DropCol $t nosuchcolumn");
    EXPECT_EQ(Run("DataTable::ColumnCount $t"), "3");
}

TEST_F(TclDataTable, FindValueByTheValuesKind)
{
    BuildTerminals();
    struct Case { const char* script; const char* result; };
    // The arguments are the column to search, the value and the column to return. expr passes
    // numbers as number objects, while LATHE is text and finds Lathe.
    const Case cases[] = {
        {"DataTable::FindValue $t name LATHE id", "9"},
        {"DataTable::FindValue $t id [expr {9}] name", "Lathe"},
        {"DataTable::FindValue $t score [expr {2.5}] name", "press4"},
        {"DataTable::FindValue $t id [expr {7}] score", "2.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.result) << c.script;
    // A value that is not found and an unknown column on either side give the same message.
    for (const char* miss : {"DataTable::FindValue $t name mill id", "DataTable::FindValue $t name Lathe nosuch",
                             "DataTable::FindValue $t nosuch Lathe id"})
        EXPECT_EQ(Error(miss), "Row or column out of range") << miss;
}

TEST_F(TclDataTable, ObjectsOwnTheirTables)
{
    Run("set t [NewObjectofType datatable]; DataTable::AddCol $t a text; DataTable::AddRow $t {x}");
    EXPECT_EQ(Run("DataTable::ColumnCount $t"), "1");
    Tcl_Obj* original = Tcl_GetVar2Ex(m_tcl.GetInterp(), "t", nullptr, 0);
    // A duplicate starts without references, so one is taken before use and released to free it.
    // Its table must be a full copy: the change made through it may not show in the original.
    Tcl_Obj* duplicate = Tcl_DuplicateObj(original);
    Tcl_IncrRefCount(duplicate);
    GetDataTableFromObj(duplicate)->SetStringAt(0, 0, "changed");
    EXPECT_EQ(GetDataTableFromObj(original)->GetStringAt(0, 0), "x");
    Tcl_DecrRefCount(duplicate);

    Run("set t 5");  // the old value and its table are freed (the sanitizer checks for leaks)
    Tcl_Obj* fresh = NewDataTableObj();
    Tcl_IncrRefCount(fresh);
    EXPECT_EQ(GetDataTableFromObj(fresh)->GetColumnCount(), 0);
    // A table without columns or rows still writes its two empty lists of names and types.
    EXPECT_STREQ(Tcl_GetString(fresh), "{} {}");
    Tcl_DecrRefCount(fresh);
}

// A table read from its text form is a Tcl value: a change never reaches another holder of the
// same object. Procedures share one object for equal literals.
TEST_F(TclDataTable, ChangesToATextValueNeverReachItsOtherHolders)
{
    const std::string text = R"({"a"} {"text"} {"x"})";
    const struct {
        const char* change;
        const char* changed;
    } cases[] = {
        {"DataTable::SetAt $t 0 0 y", R"({"a"} {"text"} {"y"})"},
        {"DataTable::AddRow $t {z}", R"({"a"} {"text"} {"x"} {"z"})"},
        {"DataTable::AddCol $t b int", R"({"a" "b"} {"text" "int"} {"x" "0"})"},
        {"DataTable::DropCol $t a", R"({} {} {})"},
        {"DataTable::DropRow $t 0", R"({"a"} {"text"})"},
    };
    // The procedures change and look contain equal literals, which may be one shared object.
    // change has to assign the command's result to see the new table, while look must still return
    // the old text. Running change again shows that its own literal was not altered either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Run("proc change {} { set t {" + text + "}; set t [" + c.change + "]; return $t }");
        Run("proc look {} { return {" + text + "} }");
        EXPECT_EQ(Run("change"), c.changed);
        EXPECT_EQ(Run("look"), text);
        EXPECT_EQ(Run("change"), c.changed) << "the second call starts from the literal again";

        // Here two variables share the value and the command's result is thrown away, so neither
        // of them changes.
        Run("set t {" + text + "}; set u $t; " + c.change);
        EXPECT_EQ(Run("set u"), text);
        EXPECT_EQ(Run("set t"), text);
    }
}

// A made table is changed in place wherever it is held: procedures fill their caller's tables.
// So is a text value that only one variable holds.
TEST_F(TclDataTable, MadeTablesAndUnsharedTextValuesChangeInPlace)
{
    Run("proc fill {t} { DataTable::AddRow $t {x}; DataTable::SetAt $t 0 0 y }");
    // fill receives the table as an argument and returns nothing useful, yet its row y appears in
    // t. Setting u to $t copies no table either, so the row z added through u shows up in t as
    // well.
    Run("set t [DataTable::Create]; DataTable::AddCol $t a text; fill $t; set u $t; DataTable::AddRow $u {z}");
    EXPECT_EQ(Run("set t"), R"({"a"} {"text"} {"y"} {"z"})");
    // A change in place returns an empty result, so assigning it back would lose the table.
    EXPECT_EQ(Run("DataTable::SetAt $t 0 0 w"), "");

    // Trimming the spaces makes a new value instead of reusing the script's literal, so v is its
    // only holder and SetAt needs no assignment.
    Run(R"(set v [string trim { {"a"} {"text"} {"x"} }]; DataTable::SetAt $v 0 0 y)");
    EXPECT_EQ(Run("set v"), R"({"a"} {"text"} {"y"})");
}

TEST(TclDataTableSafe, CommandsWorkInASafeInterpreter)
{
    CTclInterpreter safe(true);
    RegisterDataTableCommands(safe);
    // The table has no columns, so AddRow makes both from the list and column 1 holds b.
    ASSERT_EQ(safe.Eval("set t [DataTable::Create]; DataTable::AddRow $t {a b}; DataTable::GetAt $t 0 1"), TCL_OK)
        << safe.GetStringResult();
    EXPECT_EQ(safe.GetStringResult(), "b");
    EXPECT_EQ(safe.Eval("exec ls"), TCL_ERROR);
}

}  // namespace
