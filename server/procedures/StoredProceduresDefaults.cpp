/*
 * Builds the tables of default attributes for terminals, users, cameras, overlays, VM hosts and VM
 * servers. A builder first gives the output the columns of the stored table, then appends the
 * catalogue's rows through the Add...Attribute method for that kind of object, passed as a
 * function pointer. The attribute values come from the catalogues, except for the overlay's
 * initial camera, which is looked up in the database.
 */
#include "StoredProcedures.h"

#include "AttributeCatalogue.h"
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "LogFile.h"

#include <sqlite3.h>

namespace {

// Gives the output the columns of the stored attribute table, nothing else. False, with the
// output emptied and a log line, when the table's columns cannot be read: receivers save these
// rows as they stand, so a half-shaped table is worse than none.
bool ShapeAsTable(CDBThread& db, CDataTable& output, const char* table)
{
    const int rc = db.LoadTableSchema(output, table);
    // A load that succeeds but yields no columns counts as a failure too, so the log line can show
    // result 0.
    if (rc == SQLITE_OK && output.GetColumnCount() > 0) return true;
    output.Clear();
    GetLogFile().LogAlways("Cannot read the columns of table %s for its defaults (%d)\n", table, rc);
    return false;
}

// The terminal and user results also carry the effective value and where it comes from.
void AddGroupColumns(CDataTable& output)
{
    // Has to run after ShapeAsTable and before the first row is added, because
    // AppendGroupedAttribute fills both columns by name.
    output.AddColumn("GroupValue", 1);
    output.AddColumn("ValueFromGroup", 3);
}

// `add` decides which id column is filled; -1 goes there in place of a real object id.
void AddRows(CDataTable& output, std::span<const AttributeDefault> rows,
             void (*add)(CDataTable&, int64_t, const std::string&, const std::string&))
{
    for (const AttributeDefault& row : rows) add(output, -1, row.attribute, row.value);
}

void AddGroupedRows(CDataTable& output, std::span<const AttributeDefault> rows,
                    void (*add)(CDataTable&, int64_t, const std::string&, const std::string&, const std::string&, bool))
{
    // The final false is `fromGroup`, so the default rows start with UseGroupValue 0.
    for (const AttributeDefault& row : rows) add(output, -1, row.attribute, row.value, row.type, false);
}

// One new row with the object id, attribute and value set; the other cells keep their defaults.
int64_t AppendAttribute(CDataTable& table, const char* idColumn, int64_t objectId, const std::string& attribute,
                        const std::string& value)
{
    // The row number is returned so that callers can fill further cells of the same row.
    const int64_t row = table.AddRows(1);
    table.SetInt64(row, idColumn, objectId);
    table.SetString(row, "Attribute", attribute);
    table.SetString(row, "Value", value);
    return row;
}

// Value and GroupValue start out equal. A default of "60" gives Value "60", GroupValue "60",
// UseGroupValue 0 and ValueFromGroup 0. `fromGroup` affects UseGroupValue alone.
int64_t AppendGroupedAttribute(CDataTable& table, const char* idColumn, int64_t objectId,
                               const std::string& attribute, const std::string& value, bool fromGroup)
{
    const int64_t row = AppendAttribute(table, idColumn, objectId, attribute, value);
    table.SetInt64(row, "UseGroupValue", fromGroup ? 1 : 0);
    table.SetString(row, "GroupValue", value);
    table.SetInt64(row, "ValueFromGroup", 0);
    return row;
}

// The first camera that has a place in the camera tree, by the join's own order.
int64_t FirstConfiguredCamera(CDBThread& db)
{
    CBrevaneQuery query;
    query.SetTable("CameraTree", CConstructSql::StatementSelect);
    query.AddColumn("CameraTree.CameraId");
    // The join keeps only tree entries that have a Type attribute row, and the condition below
    // narrows them to cameras, so other kinds of entries in the tree are passed over.
    query.AddJoinOn("Cameras", "CameraTree.CameraId = Cameras.CameraId AND Cameras.Attribute = 'Type'", "", "join");
    query.AddWhereString("Cameras.Value", "Camera", "=", "AND", true);
    query.SetLimit(1);
    CDataTable rows;
    // A failed query and a tree without cameras both give 0.
    if (query.ExecuteInto(db, rows) != SQLITE_OK || rows.GetRowCount() == 0 || rows.GetColumnCount() == 0) return 0;
    return rows.GetInt64At(0, 0);
}

}  // namespace

// Type is written here and not in the shared helper, because the user variant has no such cell to
// fill.
void CStoredProcedures::AddTerminalAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                             const std::string& value, const std::string& type, bool fromGroup)
{
    const int64_t row = AppendGroupedAttribute(table, "TerminalId", objectId, attribute, value, fromGroup);
    table.SetString(row, "Type", type);
}

// The unnamed parameter is the type, which is not stored for users. It stays in the signature so
// that the method fits the function pointer AddGroupedRows takes.
void CStoredProcedures::AddUserAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                         const std::string& value, const std::string&, bool fromGroup)
{
    AppendGroupedAttribute(table, "UserId", objectId, attribute, value, fromGroup);
}

// This method and the overlay and VM ones below differ only in the id column, whose name must
// match the table the output was shaped from.
void CStoredProcedures::AddCameraAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                           const std::string& value)
{
    AppendAttribute(table, "CameraId", objectId, attribute, value);
}

void CStoredProcedures::AddOverlayAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                            const std::string& value)
{
    AppendAttribute(table, "OverlayId", objectId, attribute, value);
}

void CStoredProcedures::AddVMHostAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                           const std::string& value)
{
    AppendAttribute(table, "HostId", objectId, attribute, value);
}

void CStoredProcedures::AddVMServerAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                             const std::string& value)
{
    AppendAttribute(table, "ServerId", objectId, attribute, value);
}

void CStoredProcedures::TerminalDefaults(CDBThread& db, CDataTable& output)
{
    // On failure the output is left without columns, which ExtendedTerminalDefaults uses to
    // recognise it.
    if (!ShapeAsTable(db, output, "Terminals")) return;
    AddGroupColumns(output);
    AddGroupedRows(output, TerminalCatalogue(), AddTerminalAttribute);
}

void CStoredProcedures::ExtendedTerminalDefaults(CDBThread& db, CDataTable& output)
{
    TerminalDefaults(db, output);
    // No columns means TerminalDefaults gave up. Going on would append rows to a table that lacks
    // the cells they need.
    if (output.GetColumnCount() == 0) return;
    AddGroupedRows(output, ExtendedTerminalCatalogue(), AddTerminalAttribute);
}

void CStoredProcedures::UserDefaults(CDBThread& db, CDataTable& output)
{
    if (!ShapeAsTable(db, output, "Users")) return;
    AddGroupColumns(output);
    AddGroupedRows(output, UserCatalogue(), AddUserAttribute);
}

void CStoredProcedures::CameraDefaults(CDBThread& db, CDataTable& output)
{
    if (!ShapeAsTable(db, output, "Cameras")) return;
    AddRows(output, CameraCatalogue(), AddCameraAttribute);
}

// The catalogue comes in two parts so that the looked-up InitialCamera row lands between them,
// which keeps the row order fixed.
void CStoredProcedures::OverlayDefaults(CDBThread& db, CDataTable& output)
{
    if (!ShapeAsTable(db, output, "Overlays")) return;
    AddRows(output, OverlayCatalogue(), AddOverlayAttribute);
    // The id is stored as text, as attribute values are: camera 12 gives "12", and no camera gives
    // "0".
    AddOverlayAttribute(output, -1, "InitialCamera", std::to_string(FirstConfiguredCamera(db)));
    AddRows(output, OverlayCatalogueTail(), AddOverlayAttribute);
}

void CStoredProcedures::VMHostDefaults(CDBThread& db, CDataTable& output)
{
    if (!ShapeAsTable(db, output, "VMHost")) return;
    AddRows(output, VMHostCatalogue(), AddVMHostAttribute);
}

// As with the other builders, the output holds either the full set of defaults or nothing, since
// rows are added only once the columns are known.
void CStoredProcedures::VMServerDefaults(CDBThread& db, CDataTable& output)
{
    if (!ShapeAsTable(db, output, "VMServer")) return;
    AddRows(output, VMServerCatalogue(), AddVMServerAttribute);
}
