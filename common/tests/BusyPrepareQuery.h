#pragma once
// A query whose statement after the first ";" meets a locked schema once: its first prepare there
// answers busy, as SQLite does while another connection holds the database.
#include <sqlite3.h>

#include <cstring>

template <class Query>
class BusyPrepareQuery : public Query
{
protected:
    int Prepare(sqlite3* handle, const char* position) override
    {
        if (!busyGiven_ && std::strstr(position, "SELECT") == position + 1) {
            busyGiven_ = true;
            return SQLITE_BUSY;
        }
        return Query::Prepare(handle, position);
    }

private:
    bool busyGiven_ = false;
};
