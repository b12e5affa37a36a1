// Change rows as callers' writes leave them in the change tables, fetched and dispatched as the
// server does it: every row comes out once, oldest first, in batches of bounded size, its values
// cut to the bound, and each one reaches a listener of every table with its own table name.
// Under 500 inputs a second by nature: an input holds up to three batches of rows (768), as
// batching is what it tests, and each is written, cut, read and deleted by SQLite, whose
// allocations dominate under the sanitizers (about 15-30 a second on a loaded machine).
#include "ChangeFetch.h"
#include "DBChangedData.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "LocalCallback.h"
#include "SqlConn.h"
#include "SqlQuery.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kColumns =
    "(id integer primary key default 0, [table] text, rowkey integer, operation text, user text, global "
    "integer default 0, DataColumnName_0 text, DataColumnValue_0 text, DataColumnName_1 text, DataColumnValue_1 "
    "text, DataColumnName_2 text, DataColumnValue_2 text, DataColumnName_3 text, DataColumnValue_3 text)";

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Text(size_t length)
    {
        std::string text;
        while (text.size() < length && at < size) text.push_back(char(data[at++]));
        return text;
    }
};

int Run(CSqlConn& conn, const std::string& sql, CDataTable* result = nullptr)
{
    CSqlQuery query;
    query.SetSql(sql);
    return query.Execute(conn, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSqlConn conn(":memory:");
    FUZZ_CHECK(conn.Open() == SQLITE_OK);
    FUZZ_CHECK(Run(conn, std::string("create table triggerdata ") + kColumns) == SQLITE_OK);
    FUZZ_CHECK(Run(conn, std::string("create temp table temptriggerdata ") + kColumns) == SQLITE_OK);

    // Each row: its change table, table name, operation, global mark and four values, whose
    // lengths (up to past the cut) and bytes come from the input. One statement per change table
    // writes all its rows: a statement per row spent most of the target's time preparing.
    Reader in{data, size};
    int64_t rows = 0;
    CSqlQuery inserts[2];
    std::string tuples[2];
    while (in.at < in.size && rows < 3 * kChangeBatchRows) {
        const uint8_t shape = in.Byte();
        CSqlQuery& insert = inserts[shape & 1];
        tuples[shape & 1] += std::string(tuples[shape & 1].empty() ? "" : ",") + "(?, ?, ?, 'fuzz', ?, 'a', ?, 'b', ?, ?, ?)";
        insert.AddVariable("table", in.Text(in.Byte() % 12));
        insert.AddVariable("rowkey", int64_t(rows));
        insert.AddVariable("operation", (shape & 2) ? "insert" : "update");
        insert.AddVariable("global", int((shape >> 2) & 1));
        for (int i = 0; i < 4; ++i) {
            const uint8_t length = in.Byte();
            // Long values repeat a few input bytes, so that small inputs reach past the cut.
            const std::string seed = in.Text(1 + length % 3);
            std::string value;
            const size_t wanted = (shape & 0x80) ? size_t(length) * 97 : length;
            while (!seed.empty() && value.size() < wanted) value += seed;
            insert.AddVariable("value", value);
        }
        ++rows;
    }
    for (int table = 0; table < 2; ++table) {
        if (tuples[table].empty()) continue;
        inserts[table].SetSql(std::string("insert into ") + (table ? "temptriggerdata" : "triggerdata") +
                              " ([table], rowkey, operation, user, global, DataColumnName_0, DataColumnValue_0, "
                              "DataColumnName_1, DataColumnValue_1, DataColumnValue_2, DataColumnValue_3) values " +
                              tuples[table]);
        FUZZ_CHECK(inserts[table].ExecuteOn(conn) == SQLITE_OK);
    }

    CLocalCallback listeners;
    std::vector<std::string> heard;
    listeners.RegisterThread(gettid(), [&](const dbchanged_data& change) {
        FUZZ_CHECK(change.data.size() == size_t(CChangeTableColumns::kPairs));
        heard.push_back(change.table);
    }, "");

    const std::string fetch = ChangeFetchSql({"triggerdata", "temptriggerdata"});
    int64_t fetched = 0;
    for (;;) {
        CDataTable batch;
        FUZZ_CHECK(Run(conn, fetch, &batch) == SQLITE_OK);
        if (batch.GetRowCount() == 0) break;
        FUZZ_CHECK(batch.GetRowCount() <= 2 * kChangeBatchRows);
        const CChangeTableColumns columns(batch);
        std::vector<std::string> tables;
        for (int64_t row = 0; row < batch.GetRowCount(); ++row) {
            tables.push_back(columns.TableOf(batch, row));
            for (int i = 0; i < 4; ++i) {
                const std::string value = batch.GetString(row, "DataColumnValue_" + std::to_string(i));
                FUZZ_CHECK(value.size() <= size_t(kChangeValueLength));
            }
        }
        heard.clear();
        listeners.DispatchChanges(batch);
        FUZZ_CHECK(heard == tables);
        fetched += batch.GetRowCount();
        FUZZ_CHECK(fetched <= rows);
    }
    FUZZ_CHECK(fetched == rows);
    listeners.UnregisterThread(gettid());
    return 0;
}
