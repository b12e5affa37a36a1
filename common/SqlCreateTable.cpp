/*
 * Builds a CREATE TABLE statement from three parallel column lists plus the table constraints,
 * runs it through CSqlQuery, then creates the triggers one by one, each with a query of its own.
 * Column names are quoted; types, constraints and the parts of a trigger enter the SQL as given.
 * The id column asked for at construction comes first and is put back whenever the columns are
 * cleared.
 */
#include "SqlCreateTable.h"

#include "DataTable.h"

CSqlCreateTable::CSqlCreateTable(std::string tableName, bool idColumn) : CSqlCreateTable(idColumn)
{
    ReplaceTable(std::move(tableName));
}

CSqlCreateTable::CSqlCreateTable(bool idColumn) : m_idColumn(idColumn)
{
    // The qualified call bypasses this class's own SetStatementType, which ignores its argument,
    // so the builder stays a CREATE.
    CConstructSql::SetStatementType(StatementCreate);
    if (m_idColumn) AddIdColumn("id");
}

std::string CSqlCreateTable::ComposeSql() const
{
    std::string sql = m_temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ";
    sql += GetTable(0);
    sql += " (";
    for (size_t i = 0; i < m_columnNames.size(); ++i) {
        if (i > 0) sql += ",";
        sql += QuoteName(m_columnNames[i]);
        sql += " ";
        sql += m_columnTypes[i];
        if (!m_columnConstraints[i].empty()) {
            sql += " ";
            sql += m_columnConstraints[i];
        }
    }
    // Constraints bring their own leading comma, which relies on at least one column standing
    // before them.
    for (const std::string& constraint : m_tableConstraints) {
        sql += ",";
        sql += constraint;
    }
    sql += ");";
    return sql;
}

void CSqlCreateTable::Reset()
{
    m_temporary = false;
    CSqlQuery::Reset();
    ClearColumns();
    ClearTriggers();
    ClearTableConstraints();
}

int64_t CSqlCreateTable::AddColumn(std::string name, std::string type, std::string constraint)
{
    // The three lists must grow together, because ComposeSql reads one column from the same index
    // in each. The count returned is one more than that index: in a builder with an id column, the
    // first column added answers 2.
    m_columnNames.push_back(std::move(name));
    m_columnTypes.push_back(std::move(type));
    m_columnConstraints.push_back(std::move(constraint));
    return static_cast<int64_t>(m_columnNames.size());
}

int64_t CSqlCreateTable::AddIntegerColumn(std::string name, std::string constraint)
{
    return AddColumn(std::move(name), "integer", std::move(constraint));
}

int64_t CSqlCreateTable::AddTextColumn(std::string name, std::string constraint)
{
    return AddColumn(std::move(name), "text", std::move(constraint));
}

int64_t CSqlCreateTable::AddRealColumn(std::string name, std::string constraint)
{
    return AddColumn(std::move(name), "real", std::move(constraint));
}

int64_t CSqlCreateTable::AddBlobColumn(std::string name, std::string constraint)
{
    return AddColumn(std::move(name), "BLOB", std::move(constraint));
}

int64_t CSqlCreateTable::AddIdColumn(std::string name)
{
    return AddColumn(std::move(name), "integer", "primary key default 0");
}

void CSqlCreateTable::ClearColumns()
{
    m_columnNames.clear();
    m_columnTypes.clear();
    m_columnConstraints.clear();
    if (m_idColumn) AddIdColumn("id");
}

void CSqlCreateTable::AddTrigger(std::string name, std::string event, std::string table, std::string body)
{
    m_triggers.push_back({std::move(name), std::move(event), std::move(table), std::move(body)});
}

void CSqlCreateTable::AddTrigger(std::string name, std::string event, std::string table, const CConstructSql& body)
{
    // The body is rendered to text here, so later changes to the builder do not reach the trigger.
    AddTrigger(std::move(name), std::move(event), std::move(table), body.GetSql());
}

void CSqlCreateTable::ClearTriggers() { m_triggers.clear(); }

int CSqlCreateTable::Execute(CSqlConn& conn) { return Create(conn, nullptr); }
int CSqlCreateTable::ExecuteInto(CSqlConn& conn, CDataTable& result) { return Create(conn, &result); }

int CSqlCreateTable::Create(CSqlConn& conn, CDataTable* result)
{
    // This class's Execute hides the base one, hence the qualifier.
    const int rc = CSqlQuery::Execute(conn, result);
    const int triggers = CreateTriggers(conn);
    return rc != SQLITE_OK ? rc : triggers;
}

int CSqlCreateTable::CreateTriggers(CSqlConn& conn)
{
    int first = SQLITE_OK;
    for (const Trigger& trigger : m_triggers) {
        // A failing trigger does not keep the later ones from being created; the first failure is
        // the one remembered.
        const int rc = CreateTrigger(conn, trigger.name, trigger.event, trigger.table, trigger.body);
        if (first == SQLITE_OK) first = rc;
    }
    return first;
}

int CSqlCreateTable::CreateTrigger(CSqlConn& conn, const std::string& name, const std::string& event,
                                   const std::string& table, const std::string& body)
{
    CSqlQuery query;
    query.SetSql(TriggerSql({name, event, table, body}));
    CDataTable scratch;
    return query.ExecuteInto(conn, scratch);
}

std::string CSqlCreateTable::TriggerSql(const Trigger& trigger)
{
    // The last ";" of the body is added here: name "t1", event "insert", table "a" and body
    // "delete from b" give "CREATE TRIGGER t1 after insert ON a FOR EACH ROW BEGIN delete from b;
    // END;".
    return "CREATE TRIGGER " + trigger.name + " after " + trigger.event + " ON " + trigger.table +
           " FOR EACH ROW BEGIN " + trigger.body + "; END;";
}
