#pragma once
// A named table of text cells with per-column defaults, kept in row order, with its own lock.
#include "DB_Row.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDB;
class CDBStreamReader;

// Change notification: table name, operation ("insert", "update", "del" or "Callback"), the keys
// (first cell of each touched row) and the operation's column and value lists (null when withheld).
using CDB_ChangeCallback = std::function<void(const std::string& table, const std::string& operation,
                                              const CDB_List& keys, const CDB_List* columns,
                                              const CDB_List* values)>;
using CDB_ListenerCallback =
    std::function<void(const std::vector<uint32_t>& listeners, const std::string& table,
                        const std::string& operation, const CDB_List& keys, const CDB_List* columns,
                        const CDB_List* values)>;

class CDB_Table {
public:
    CDB_Table(std::string name, const CDB_List& columns, const CDB_List& defaults, bool save, CDB* owner);
    CDB_Table(const CDB_Table&) = delete;
    CDB_Table& operator=(const CDB_Table&) = delete;

    const std::string& name() const { return m_name; }
    int lookupcol(const std::string& name) const;
    bool hascol(const std::string& name) const { return lookupcol(name) != -1; }

    void select(const CDB_List& whereColumns, const CDB_List& whereValues, const CDB_List& selectColumns,
                CDB_List& out);
    bool update(const CDB_List& whereColumns, const CDB_List& whereValues, const CDB_List& setColumns,
                const CDB_List& setValues);
    bool updateinsert(const CDB_List& whereColumns, const CDB_List& whereValues, const CDB_List& setColumns,
                      const CDB_List& setValues);
    // Rows by column names, in groups of as many values as columns; false (nothing inserted) for
    // values without any column.
    bool insert(const CDB_List& columns, const CDB_List& values);
    // One whole row by position.
    void insert(const CDB_List& values);
    void remove(const CDB_List& whereColumns, const CDB_List& whereValues);

    int getcolcount() const { return m_columnCount; }
    int getrowcount();
    bool needssave() const { return m_save && m_changed; }
    bool savesflag() const { return m_save; }
    bool changedflag() const { return m_changed; }
    void getcolnames(CDB_List& out) const;
    // Every cell, row after row, by column position (names may repeat).
    void getcells(CDB_List& out);

    // Reads the row part of a table record whose column names are fileColumns; a new table takes
    // the rows whole, an existing one matches them to its columns by name.
    void readrows(CDBStreamReader& reader, bool newTable, const CDB_List& fileColumns);
    void write(std::FILE* file);

    // Takes over everything of another table; the owner becomes owner, else the other's owner.
    void assign(const CDB_Table& other, CDB* owner);

    // Waits up to milliseconds (UINT32_MAX: without limit) for the table's lock.
    bool lock(uint32_t milliseconds);
    void unlock();
    bool islocked();

    void suspendnotify(bool suspend, const CDB_List& keys);
    void setchangecallback(CDB_ChangeCallback callback) { m_changeCallback = std::move(callback); }
    void setlistenercallback(CDB_ListenerCallback callback) { m_listenerCallback = std::move(callback); }
    void setnotifyowner(bool notify) { m_notifyOwner = notify; }
    void setpassarguments(bool pass) { m_passArguments = pass; }
    // Returns the index of an equal cookie already listed, else appends it.
    size_t addlistener(uint32_t cookie);
    void removelistener(uint32_t cookie);

private:
    std::vector<int> columnIndexes(const CDB_List& names) const;
    void appendRows(const CDB_List& columns, const CDB_List& values, CDB_List& keys);
    void notify(const std::string& operation, const CDB_List& keys, const CDB_List* columns,
                const CDB_List* values);

    std::string m_name;
    bool m_save = false;
    bool m_notifyOwner = true;
    bool m_passArguments = true;
    bool m_pending = false;
    bool m_suspend = false;
    bool m_changed = false;
    int m_columnCount = 0;
    CDB_Row m_defaults;
    CDB_Row m_columnNames;
    std::vector<CDB_Row> m_rows;
    CDB* m_owner = nullptr;
    CDB_ChangeCallback m_changeCallback;
    CDB_ListenerCallback m_listenerCallback;
    std::vector<uint32_t> m_listeners;
    mutable std::recursive_timed_mutex m_lock;
};
