#pragma once
// A small in-memory database of named text tables, read from and written to a byte stream.
#include "DB_Table.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CDB {
public:
    // Names the process's debug lines "CDB Class".
    CDB();
    CDB(const CDB& other) : CDB() { *this = other; }
    // Overwrites or appends a copy of each of the other's tables, then drops the tables it lacks.
    CDB& operator=(const CDB& other);
    virtual ~CDB();

    CDB_Table* findtable(const std::string& name) const;
    CDB_Table* gettable(int index) const;
    bool addtable(const std::string& name, const CDB_List& columns, const CDB_List& defaults, bool save);

    // Read and write one stream at the file's position; both throw CDBStreamError when an item
    // cannot be moved whole, keeping the tables read so far.
    void load(std::FILE* file);
    void save(std::FILE* file);

    void listtables(const CDB_List& criteria, CDB_List& out) const;
    bool ischanged() const;

    void setcallback(CDB_ChangeCallback callback) { m_callback = std::move(callback); }
    void notifyOwner(const std::string& table, const std::string& operation, const CDB_List& keys,
                     const CDB_List* columns, const CDB_List* values) const;

private:
    std::vector<std::unique_ptr<CDB_Table>> m_tables;
    CDB_ChangeCallback m_callback;
};
