#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "GroupTrees.h"

#include <sqlite3.h>

namespace {

// Letter case counts: "camera" is not a camera.
bool IsCamera(const CDataTable& kinds, int64_t id)
{
    const int64_t row = kinds.FindRowInt64("CameraId", id);
    return row >= 0 && kinds.GetString(row, "Type") == "Camera";
}

}  // namespace

int64_t CStoredProcedures::FindFirstCamera(int64_t startId, const CDataTable& kinds)
{
    return GetServerGroupTrees().FindFirst(CGroupTrees::CameraTree, startId,
                                           [&kinds](int64_t id) { return IsCamera(kinds, id); });
}

int64_t CStoredProcedures::PickInitialCamera(CDBThread& db, int64_t startId)
{
    // Read before the tree lock is taken: the lock is never held while the database is waited on.
    CBrevaneQuery query;
    query.SetTable("Cameras", CConstructSql::StatementSelect);
    query.AddColumn("CameraId");
    query.AddColumnAs("Value", "Type");
    query.AddWhereString("Attribute", "Type", "=", "AND", true);
    CDataTable kinds;
    if (query.ExecuteInto(db, kinds) != SQLITE_OK) kinds.Clear();

    // A camera is its own choice, even without a place in the tree.
    if (startId > 0 && IsCamera(kinds, startId)) return startId;
    return FindFirstCamera(startId, kinds);
}
