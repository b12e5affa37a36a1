/*
 * Turns the attribute rows of one overlay into readable page rows. Each attribute is looked up by
 * name among the given row numbers, and one that is missing is left out, so a partly stored
 * overlay still lists what it has. Positions are scaled to the target where there is one, camera
 * ids become names, and flags and option numbers become text.
 */
#include "OverlayRows.h"

#include "ComSqlQuery.h"
#include "DataTable.h"
#include "OverlayNumbers.h"
#include "OverlayOptionTables.h"
#include "RightViewPage.h"
#include "Server.h"
#include "TableIdArray.h"
#include "Tree.h"

#include <cstdlib>
#include <string>

namespace {

// The Value of the first of the rows whose Attribute is the name.
std::optional<std::string> Find(const CDataTable& attributes, const std::vector<int64_t>& rows, const char* name)
{
    // The row numbers let one table hold several overlays: only the rows listed are searched.
    for (int64_t row : rows)
        if (attributes.GetString(row, "Attribute") == name) return attributes.GetString(row, "Value");
    return std::nullopt;
}

int AsInt(const std::string& value) { return CutToInt(StoredOverlayNumber(value)); }

// Any number other than 0 counts as YES.
std::string YesNo(const std::string& value) { return AsInt(value) != 0 ? "YES" : "NO"; }

} // namespace

CDataTable QueryCameraNames(CServer& server)
{
    CComSqlQuery query;
    query.SetSql("SELECT CameraTree.CameraId AS CameraId, Cameras.Value AS Value FROM CameraTree JOIN Cameras ON "
                 "CameraTree.CameraId = Cameras.CameraId and Cameras.Attribute = 'Name'");
    CDataTable names;
    server.Query(query, names);
    // After a failed query the table may have no columns. Adding the missing ones lets callers
    // look names up by column without checking first.
    if (!names.FindColumn("CameraId")) names.AddColumn("CameraId", CDataColumn::TypeInt64);
    if (!names.FindColumn("Value")) names.AddColumn("Value", CDataColumn::TypeString);
    return names;
}

void AddOverlayRows(RightViewPage& page, const CDataTable& attributes, const std::vector<int64_t>& rows,
                    const CDataTable& cameraNames, const CTree& cameraTree, const std::optional<OverlayTarget>& target)
{
    const auto value = [&](const char* name) { return Find(attributes, rows, name); };
    // An overlay without a Custom attribute compares unequal and so counts as not custom.
    const bool custom = value("Custom") == std::optional<std::string>("YES");
    if (auto name = value("Name")) page.AddRow("Overlay Name", *name, 0);
    const struct
    {
        const char* attribute;
        const char* caption;
        bool horizontal;
    } positions[] = {{"Left", "Left Position", true}, {"Top", "Top Position", false}, {"Width", "Width", true},
                     {"Height", "Height", false}};
    for (const auto& position : positions) {
        const auto stored = value(position.attribute);
        if (!stored) continue;
        // Custom positions are shown as stored, as are all positions when there is no target to
        // scale to.
        if (custom || !target) {
            page.AddRow(position.caption, *stored, 0);
            continue;
        }
        // Left and Width scale with the target's width, Top and Height with its height. A stored
        // Left of 0.25 on a target 1920 wide shows as 480; text that is not a number counts as 0.
        const double scale = position.horizontal ? target->width : target->height;
        page.AddRow(position.caption, std::to_string(CutToInt(std::atof(stored->c_str()) * scale)), 0);
    }
    if (auto cameras = value("Cameras")) {
        CTableIdArray ids;
        ids.AddFromString(*cameras);
        // An empty list, or one that begins with id 0, stands for all cameras. The size is tested
        // first because an empty list has no first element.
        if (ids.GetSize() > 0 && ids[0] != 0)
            page.AddTableListRows(std::vector<int64_t>(ids.begin(), ids.end()), cameraNames, "CameraId", "Value",
                                  "Available Cameras", 0);
        else
            page.AddRow("Available Cameras", "All Cameras", 0);
    }
    if (auto initial = value("InitialCamera")) {
        const int64_t id = std::atoll(initial->c_str());
        // An id of 0 gets no row. For others the camera tree and the names together give the path
        // that is shown.
        if (id != 0) page.AddRow("Initial Camera", cameraTree.GetPathName(id, cameraNames, "CameraId", "Value", true), 0);
    }
    // These four share one form, a flag shown as YES or NO, so they are listed as pairs of
    // attribute and caption, in the order shown.
    for (const auto& [attribute, caption] : {std::pair{"Enabled", "Overlay Enabled"}, std::pair{"Scale", "Scale"},
                                             std::pair{"Crop", "Crop"}, std::pair{"Interactive", "Interactive"}})
        if (auto stored = value(attribute)) page.AddRow(caption, YesNo(*stored), 0);
    // The stored number is looked up in the option table to get its text; the title position and
    // border size below work the same way with their own tables.
    if (auto stored = value("NameSize")) page.AddRow("Title Size", OverlayOptionText(OverlayNameSizes(), AsInt(*stored)), 0);
    if (auto stored = value("NamePosition"))
        page.AddRow("Title Position", OverlayOptionText(OverlayNamePositions(), AsInt(*stored)), 0);
    if (auto stored = value("BorderSize"))
        page.AddRow("Border Size", OverlayOptionText(OverlayBorderSizes(), AsInt(*stored)), 0);
    if (auto stored = value("ShowFullCameraName")) page.AddRow("Show Complete Camera Name", YesNo(*stored), 0);
    if (auto stored = value("CycleEnabled")) page.AddRow("Cycling Enabled", YesNo(*stored), 0);
    // The time is shown as stored, without the conversion used for the flags and options above.
    if (auto stored = value("CycleTime")) page.AddRow("Cycle Time (secs)", *stored, 0);
}
