#pragma once
// Collects the columns, table constraints and triggers of one table and creates them on a
// connection: the CREATE [TEMP] TABLE statement first, then each trigger with its own statement.
#include "SqlQuery.h"

#include <string>
#include <vector>

class CSqlCreateTable : public CSqlQuery
{
public:
    CSqlCreateTable(std::string tableName, bool idColumn);
    explicit CSqlCreateTable(bool idColumn);

    void Reset() override;
    void SetStatementType(int) override {}

    void SetTemporary(bool temporary) { m_temporary = temporary; }

    // Each returns the number of columns.
    int64_t AddColumn(std::string name, std::string type, std::string constraint = {});
    int64_t AddIntegerColumn(std::string name, std::string constraint = {});
    int64_t AddTextColumn(std::string name, std::string constraint = {});
    int64_t AddRealColumn(std::string name, std::string constraint = {});
    int64_t AddBlobColumn(std::string name, std::string constraint = {});
    int64_t AddIdColumn(std::string name);
    void ClearColumns();

    void AddTableConstraint(std::string constraint) { m_tableConstraints.push_back(std::move(constraint)); }
    void ClearTableConstraints() { m_tableConstraints.clear(); }

    // The event as SQL writes it (insert, update, delete, update of given columns); the body is
    // one or more statements without the last ";".
    void AddTrigger(std::string name, std::string event, std::string table, std::string body);
    void AddTrigger(std::string name, std::string event, std::string table, const CConstructSql& body);
    void ClearTriggers();

    // The CREATE's result; when it succeeded, the first failing trigger's result. The triggers are
    // created even when the table exists already.
    int Execute(CSqlConn& conn);
    int ExecuteInto(CSqlConn& conn, CDataTable& result);
    // The first failing trigger's result, else 0.
    int CreateTriggers(CSqlConn& conn);
    static int CreateTrigger(CSqlConn& conn, const std::string& name, const std::string& event,
                             const std::string& table, const std::string& body);

    struct Trigger {
        std::string name, event, table, body;
    };
    const std::vector<Trigger>& GetTriggers() const { return m_triggers; }
    // The CREATE TRIGGER statement of one trigger.
    static std::string TriggerSql(const Trigger& trigger);

protected:
    // Throws std::invalid_argument when the builder has no table name.
    std::string ComposeSql() const override;

private:

    int Create(CSqlConn& conn, CDataTable* result);

    bool m_idColumn;
    bool m_temporary = false;
    std::vector<std::string> m_columnNames;
    std::vector<std::string> m_columnTypes;
    std::vector<std::string> m_columnConstraints;
    std::vector<std::string> m_tableConstraints;
    std::vector<Trigger> m_triggers;
};
