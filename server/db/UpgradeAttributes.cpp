#include "UpgradeAttributes.h"

#include "ConstructSql.h"

namespace {

CConstructSql InsertOrIgnore(const char* table)
{
    CConstructSql sql;
    sql.SetTable(table, CConstructSql::StatementInsert);
    sql.SetConflictAction("IGNORE");
    return sql;
}

}  // namespace

void AddTerminalAttributeSql(std::vector<std::string>& statements, int64_t terminalId, const std::string& attribute,
                             const std::string& type, const std::string& value, bool useGroupValue)
{
    CConstructSql sql = InsertOrIgnore("Terminals");
    sql.AddValueInt64("TerminalId", terminalId);
    sql.AddValueString("Attribute", attribute, true);
    sql.AddValueString("Type", type, true);
    sql.AddValueString("Value", value, true);
    sql.AddValueInt("UseGroupValue", useGroupValue ? 1 : 0);
    statements.push_back(sql.GetSql());
}

void AddUserAttributeSql(std::vector<std::string>& statements, int64_t userId, const std::string& attribute,
                         const std::string& value, bool useGroupValue)
{
    CConstructSql sql = InsertOrIgnore("Users");
    sql.AddValueInt64("UserId", userId);
    sql.AddValueString("Attribute", attribute, true);
    sql.AddValueString("Value", value, true);
    sql.AddValueInt("UseGroupValue", useGroupValue ? 1 : 0);
    statements.push_back(sql.GetSql());
}

void AddCameraAttributeSql(std::vector<std::string>& statements, int64_t cameraId, const std::string& attribute,
                           const std::string& value)
{
    CConstructSql sql = InsertOrIgnore("Cameras");
    sql.AddValueInt64("CameraId", cameraId);
    sql.AddValueString("Attribute", attribute, true);
    sql.AddValueString("Value", value, true);
    statements.push_back(sql.GetSql());
}
