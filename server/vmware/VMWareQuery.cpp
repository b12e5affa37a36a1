#include "VMWareQuery.h"

#include "LogFile.h"

int RunVMWareQuery(CDBThread& database, const std::string& sql, const std::vector<VMWareQueryValue>& values,
                   CDataTable* result)
{
    CBrevaneQuery query;
    query.UserName = "System";
    query.SetSql(sql);
    for (const VMWareQueryValue& value : values) {
        if (const auto* number = std::get_if<int64_t>(&value))
            query.AddVariable("", *number);
        else
            query.AddVariable("", std::get<std::string>(value));
    }
    const int rc = query.ExecuteOn(database, result);
    if (rc != 0)
        GetLogFile().Log(LOG_THREADS, "VMware statement failed (SQLite result %d): %s\n", rc,
                         query.GetErrorText().c_str());
    return rc;
}
