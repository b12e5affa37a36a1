// Command rows as consoles send them: every cell is stored as data (texts up to a NUL, blobs byte
// for byte), one row per input row, and no other table changes.
// Under 500 inputs a second by nature: each input is the real insert of its rows into a database
// file through the database thread (a transaction with the table's triggers), a read of them and
// a delete, each committed; the database and its thread are made once.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "Hex.h"
#include "ScratchDir.h"
#include "StoredProcedures.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

CDataTable Select(CDBThread& db, const std::string& sql)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    CDataTable result;
    query.ExecuteInto(db, result);
    return result;
}

struct Database
{
    Database()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        CBrevaneQuery query;
        query.SetSql("Insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'Press 7')");
        query.Execute(db);
    }
    CScratchDir folder;
    CDBThread db;
};

std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database database;
    CDBThread& db = database.db;
    // Each line one row: TermId|Cmd|Parameter|Parameter2, the last as blob bytes.
    CDataTable input;
    input.AddColumn("TermId", 1);
    input.AddColumn("Cmd", 1);
    input.AddColumn("Parameter", 1);
    input.AddColumn("Parameter2", 7);
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 20000));
    for (size_t start = 0; start <= text.size();)
    {
        size_t next = text.find('\n', start);
        if (next == std::string_view::npos) next = text.size();
        const CStringArrayEx cells(text.substr(start, next - start), '|');
        const int64_t row = input.AddRows(1);
        for (size_t i = 0; i < cells.size() && i < 3; ++i) input.SetStringAt(row, int64_t(i), cells[i]);
        if (cells.size() > 3) input.SetBlobAt(row, 3, CBlob(cells[3]));
        start = next + 1;
    }

    CStoredProcedures procedures;
    CDataTable ids;
    procedures.InsertTerminalCommands(db, input, "fuzz", 5, &ids);
    const CDataTable stored =
        Select(db, "select TermId, Cmd, Parameter, hex(Parameter2), IssuedBy, Permission from TerminalCommands order by id");
    FUZZ_CHECK(ids.GetRowCount() == input.GetRowCount());
    FUZZ_CHECK(stored.GetRowCount() == input.GetRowCount());
    for (int64_t row = 0; row < stored.GetRowCount() && row < input.GetRowCount(); ++row)
    {
        FUZZ_CHECK(stored.GetInt64At(row, 0) == input.GetInt64At(row, 0));
        FUZZ_CHECK(stored.GetStringAt(row, 1) == UpToNul(input.GetStringAt(row, 1)));
        FUZZ_CHECK(stored.GetStringAt(row, 2) == UpToNul(input.GetStringAt(row, 2)));
        FUZZ_CHECK(EqualNoCase(stored.GetStringAt(row, 3), HexEncode(input.GetBlobAt(row, 3).GetBytes())));
        FUZZ_CHECK(stored.GetStringAt(row, 4) == "fuzz" && stored.GetInt64At(row, 5) == 5);
    }
    FUZZ_CHECK(Select(db, "select count(*) from Terminals").GetInt64At(0, 0) == 1);
    CBrevaneQuery clear;
    clear.SetSql("delete from TerminalCommands");
    clear.Execute(db);
    return 0;
}
