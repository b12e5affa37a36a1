#pragma once
// What the schedule tests share: a dialog's control by id, the `ScheduledEvents` columns, and the
// fixed time zone and time format of the texts they compare.
#include "DataTable.h"

#include <QDialog>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

template <class T>
T& Item(QDialog& dialog, int id)
{
    T* item = dialog.findChild<T*>(QString::number(id));
    if (!item) throw std::runtime_error("no control " + std::to_string(id));
    return *item;
}

// The columns of `ScheduledEvents` as the server's table gives them, `id` the key.
inline CDataTable ScheduleRows()
{
    CDataTable rows;
    rows.AddColumn("id", 3);
    for (const char* column : {"ObjectType", "EventType", "StoredProcedure", "SqlQuery"}) rows.AddColumn(column, 1);
    rows.AddColumn("StoredProcedureParams", 7);
    for (const char* column : {"ObjectId", "EventTime", "Days", "Date", "Repeating", "Interval"}) rows.AddColumn(column, 3);
    rows.AddKeyColumn("id");
    return rows;
}

inline void UseUtcAndCTimeFormat()
{
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_TIME, "C");
}
