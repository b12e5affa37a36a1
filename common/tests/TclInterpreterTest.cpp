/*
 * Checks the Tcl interpreter wrapper and the string array that converts to and from Tcl lists.
 * Scripts run through Eval, which leaves a result text, while puts gathers its text in a separate
 * output buffer. Further tests cover object types registered by name, the sqlite3 command and the
 * restricted mode chosen in the constructor.
 */
#include "TclInterpreter.h"
#include "TclStringArray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

TEST(TclInterpreter, EvaluatesAndCollectsPuts)
{
    CTclInterpreter tcl;
    // Both puts texts are joined as they are, 42 and " items", while the result comes from the
    // last command, twice 5.
    EXPECT_EQ(tcl.Eval("proc twice {x} {expr {$x * 2}}; puts [twice 21]; puts \" items\"; twice 5"), TCL_OK);
    EXPECT_EQ(tcl.GetStringResult(), "10");
    EXPECT_EQ(tcl.GetOutput(), "42 items") << "no newlines";
    EXPECT_EQ(tcl.Eval("twice 3"), TCL_OK) << "procedures stay between evaluations";

    // This puts takes exactly one argument, so the usual forms with a channel or -nonewline are
    // errors.
    for (const char* wrong : {"puts", "puts stdout hello", "puts -nonewline hello"})
    {
        EXPECT_EQ(tcl.Eval(wrong), TCL_ERROR) << wrong;
        EXPECT_EQ(tcl.GetStringResult(), "wrong # args: should be \"puts o1\"") << wrong;
    }
    tcl.Reset();
    EXPECT_EQ(tcl.GetOutput(), "");
    EXPECT_EQ(tcl.GetStringResult(), "");
}

TEST(TclInterpreter, NewObjectOfType)
{
    CTclInterpreter tcl;
    EXPECT_EQ(tcl.Eval("NewObjectofType nosuchtype"), TCL_ERROR);
    EXPECT_EQ(tcl.GetStringResult(), "") << "no message of its own";
    // The object is made by converting an empty text to the named type, which works for a list of
    // length 0 but not for int.
    EXPECT_EQ(tcl.Eval("llength [NewObjectofType list]"), TCL_OK);
    EXPECT_EQ(tcl.GetStringResult(), "0");
    EXPECT_EQ(tcl.Eval("NewObjectofType int"), TCL_ERROR) << "the empty text is no integer";
    EXPECT_EQ(tcl.Eval("NewObjectofType"), TCL_ERROR);
    EXPECT_EQ(tcl.GetStringResult(), "wrong # args: should be \"NewObjectofType o1\"");
}

TEST(TclInterpreter, RegisteringATypeTwiceKeepsTheFirstUnlessReplaced)
{
    // Tcl keeps object types by name for the whole process, so no interpreter is needed here and
    // the name must not clash with a type in use.
    const Tcl_ObjType* first = CTclInterpreter::RegisterObjType("h7testtype", false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(CTclInterpreter::RegisterObjType("h7testtype", false, nullptr, nullptr, nullptr, nullptr), first);
    const Tcl_ObjType* replaced = CTclInterpreter::RegisterObjType("h7testtype", true, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(Tcl_GetObjType("h7testtype"), replaced);
    EXPECT_STREQ(replaced->name, "h7testtype");
}

TEST(TclInterpreter, SqliteCommandOpensDatabaseFiles)
{
    // The process id keeps test runs at the same time from sharing a file. In the script, braces
    // around the path stop Tcl from interpreting it.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("h7tcl_" + std::to_string(getpid()) + ".db")).string();
    CTclInterpreter tcl;
    ASSERT_EQ(tcl.Eval("sqlite3 db {" + path + "}; db eval {create table t(a); insert into t values(7)};"
                       "set v [db eval {select a from t}]; db close; set v"),
              TCL_OK)
        << tcl.GetStringResult();
    EXPECT_EQ(tcl.GetStringResult(), "7");
    std::filesystem::remove(path);
}

TEST(TclInterpreter, SafeInterpreterRefusesSystemAccess)
{
    const std::string victim =
        (std::filesystem::temp_directory_path() / ("h7safe_" + std::to_string(getpid()))).string();
    CTclInterpreter tcl(true);
    EXPECT_TRUE(tcl.IsSafe());
    // Covers programs, files, sockets, libraries and databases, and also the ways to bring hidden
    // commands back through interp.
    for (const std::string& script : std::vector<std::string>{
             "exec touch " + victim, "open {" + victim + "} w", "socket 127.0.0.1 9", "load libc.so.6",
          "file delete {" + victim + "}", "file exists /etc/passwd", "glob /*", "cd /", "source /etc/passwd",
          "sqlite3 db {" + victim + "}", "interp invokehidden {} exec touch " + victim, "interp expose {} exec",
          "exit"})
    {
        EXPECT_EQ(tcl.Eval(script), TCL_ERROR) << script;
    }
    // An error alone would not prove that nothing happened, so the file itself is looked for.
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_EQ(tcl.Eval("puts [string toupper ok]; set x [expr {6 * 7}]"), TCL_OK);
    EXPECT_EQ(tcl.GetStringResult(), "42");
    EXPECT_EQ(tcl.GetOutput(), "OK");
    EXPECT_FALSE(CTclInterpreter().IsSafe());
}

TEST(TclStringArray, ListRoundTrips)
{
    CTclStringArray items;
    for (const char* item : {"plain", "two words", "quote\"inside", "back\\slash", "{brace", "close}", "[cmd] $var", ""})
        items.push_back(item);
    // Items are quoted and separated by spaces; the first two with their trailing spaces take 20
    // characters.
    EXPECT_EQ(items.GetAsTclList().substr(0, 20), "\"plain\" \"two words\" ");
    CTclStringArray back;
    ASSERT_EQ(back.SetFromTclListText(nullptr, items.GetAsTclList()), TCL_OK);
    EXPECT_EQ(static_cast<const CStringArrayEx&>(back), static_cast<const CStringArrayEx&>(items));

    CTclInterpreter tcl;
    CTclStringArray bad;
    // With an interpreter given, the parse message is left as its result; a null one is accepted
    // too.
    EXPECT_EQ(bad.SetFromTclListText(tcl.GetInterp(), "a {b"), TCL_ERROR);
    EXPECT_EQ(tcl.GetStringResult(), "unmatched open brace in list");
    Tcl_Obj* list = Tcl_NewStringObj("x {y z}", -1);
    Tcl_IncrRefCount(list);
    CTclStringArray appended;
    appended.push_back("first");
    // Reading a list appends to the array: first is followed by the two items x and "y z", which
    // Join runs together with spaces.
    EXPECT_EQ(appended.SetFromTclList(nullptr, list), TCL_OK);
    EXPECT_EQ(appended.Join(), "first x y z");
    Tcl_DecrRefCount(list);
}

}  // namespace
