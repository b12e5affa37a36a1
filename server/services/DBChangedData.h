#pragma once
// One change record as the server's own listeners receive it: the changed table, the row's id,
// the operation, the user, and the four name/value pairs of the change row. A record posted to
// another thread belongs to the receiver.
#include "SqlVariableArray.h"
#include "platform/Message.h"

#include <cstdint>
#include <string>

class CDataTable;

// Posted to a listener thread's queue: wParam 0, lParam a dbchanged_data the receiver destroys.
constexpr UINT WM_TABLE_CHANGED = WM_USER + 100;

struct dbchanged_data
{
    std::string table;
    int64_t rowkey = 0;
    std::string operation;
    std::string user;
    CSqlVariableArray data;
};

// The positions of a change table's columns, found once for a whole batch.
class CChangeTableColumns
{
public:
    static constexpr int kPairs = 4;

    explicit CChangeTableColumns(const CDataTable& changes);

    // The table name of a row; empty when the table has no such column.
    std::string TableOf(const CDataTable& changes, int64_t row) const;
    bool IsGlobal(const CDataTable& changes, int64_t row) const;
    // Fills the record from a row: always four data entries, empty ones for missing pairs.
    void Read(const CDataTable& changes, int64_t row, dbchanged_data& record) const;

private:
    int64_t m_table;
    int64_t m_rowkey;
    int64_t m_operation;
    int64_t m_user;
    int64_t m_global;
    int64_t m_firstName;
};
