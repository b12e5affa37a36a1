/*
 * Builds the property items for cameras and overlays out of attribute/value rows in the database.
 * AddCameraConfiguration splits a camera's rows into settings the "generic" model knows and
 * options peculiar to its model, then joins them with the model's capability rows to form the
 * stream URL. AddOverlayConfiguration sends the overlay's own settings first and then calls
 * AddCameraConfiguration for each camera listed, or for one starting camera when the list names a
 * group. The overlay key map must be filled beforehand, as overlay attributes without a key are
 * skipped.
 */
#include "CameraConfiguration.h"

#include "Atoi.h"
#include "BoundStatement.h"
#include "ConfigKeyMaps.h"
#include "DataTable.h"
#include "GroupNames.h"
#include "GroupTrees.h"
#include "PropertyList.h"
#include "ScrambledPassword.h"
#include "StoredProcedures.h"
#include "StringEx.h"

#include <strings.h>
#include <utility>
#include <vector>

namespace {

// The names of fewer ids are read one by one, of more as a range.
constexpr int64_t kListedNameLimit = 11;

CDataTable Capabilities(CDBThread& db, const std::string& model)
{
    CDataTable rows;
    RunBound(db, "Select Model, Attribute, V1, V2, V3 from CameraCapabilities where Model=?", {model},
             {.result = &rows});
    return rows;
}

// Matches without regard to case and gives the first matching row, or -1.
int64_t FindAttribute(const CDataTable& rows, const std::string& attribute)
{
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (strcasecmp(rows.GetString(row, "Attribute").c_str(), attribute.c_str()) == 0) return row;
    return -1;
}

// A missing attribute and an empty V1 both give "", so callers cannot tell them apart.
std::string CapabilityValue(const CDataTable& capabilities, const char* attribute)
{
    const int64_t row = FindAttribute(capabilities, attribute);
    return row < 0 ? "" : capabilities.GetString(row, "V1");
}

CDataTable CameraRows(CDBThread& db, const CInt64Array& ids)
{
    std::vector<BoundValue> values;
    const std::string condition = AnyIdCondition("CameraId", ids, values);
    CDataTable rows;
    // Without ids the condition is empty and the "where" would have nothing to test, so no
    // statement is run and the table stays empty.
    if (!values.empty())
        RunBound(db, "Select CameraId, Attribute, Value from Cameras where " + condition + " order by id", values,
                 {.result = &rows});
    return rows;
}

// The camera's own rows, in table order.
CDataTable OwnRows(const CDataTable& rows, int64_t cameraId)
{
    CDataTable own;
    rows.CopyStructureTo(own);
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (rows.GetInt64(row, "CameraId") == cameraId)
        {
            const int64_t copy = own.AddRows(1);
            own.SetString(copy, "CameraId", rows.GetString(row, "CameraId"));
            own.SetString(copy, "Attribute", rows.GetString(row, "Attribute"));
            own.SetString(copy, "Value", rows.GetString(row, "Value"));
        }
    return own;
}

// The name must match in case here, unlike in FindAttribute, and the first row wins. The present
// flag tells a stored empty value from a missing row, a difference that CameraUrl relies on.
std::string OwnValue(const CDataTable& own, const char* attribute, bool* present = nullptr)
{
    for (int64_t row = 0; row < own.GetRowCount(); ++row)
        if (own.GetString(row, "Attribute") == attribute)
        {
            if (present) *present = true;
            return own.GetString(row, "Value");
        }
    if (present) *present = false;
    return "";
}

std::string FullName(CDBThread& db, int64_t cameraId)
{
    const auto fetch = [&db](const CInt64Array& ids) {
        CDataTable names;
        // Up to 10 ids get a placeholder each. From 11 on, two bound values are enough whatever
        // the number of ids, at the price of also fetching names of cameras that lie between the
        // lowest and highest id without being asked for.
        if (ids.GetSize() < kListedNameLimit)
        {
            std::vector<BoundValue> values;
            const std::string condition = AnyIdCondition("CameraId", ids, values);
            RunBound(db, "Select CameraId, Value from Cameras where Attribute='Name' and (" + condition + ")", values,
                     {.result = &names});
        }
        else
            RunBound(db, "Select CameraId, Value from Cameras where Attribute='Name' and CameraId between ? and ?",
                     {ids.GetMin(), ids.GetMax()}, {.result = &names});
        return names;
    };
    return GetServerGroupTrees().GetPathName(CGroupTrees::CameraTree, cameraId, fetch, "CameraId", "Value");
}

// Every "%NAME%" of a substitution replaced by its value, as it stands.
void Substitute(std::string& url, const std::vector<std::pair<std::string, std::string>>& substitutions)
{
    for (const auto& [name, value] : substitutions)
    {
        const std::string token = "%" + name + "%";
        // The search goes on behind the inserted value, so a value that contains its own token
        // cannot make the loop endless. Tokens of later pairs are still found inside values
        // inserted earlier.
        for (size_t at = url.find(token); at != std::string::npos; at = url.find(token, at + value.size()))
            url.replace(at, token.size(), value);
    }
}

// The capability's format comes from an installed file: only its first "%s" is replaced, and no
// other directive is interpreted.
std::string FormatOption(const std::string& format, const std::string& value)
{
    const size_t at = format.find("%s");
    // With the value "5", "fps=%s&q=%d" becomes "fps=5&q=%d".
    return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

// Works in three steps: choose the template or the custom URL, fill in address and login, then
// append the options as a query if the camera asks for them. The tokens are replaced before the
// query is added, so option values are never searched for them.
std::string CameraUrl(const CDataTable& own, const CDataTable& options, const CDataTable& capabilities)
{
    std::string url = CapabilityValue(capabilities, "URLTEMPLATE");
    // The model has to permit a custom URL; an empty one falls back to the template. Either kind
    // goes through the same substitution below.
    if (CapabilityValue(capabilities, "ALLOW_CUSTOM_URL") == "YES")
    {
        const std::string custom = OwnValue(own, "CustomURL");
        if (!custom.empty()) url = custom;
    }
    std::vector<std::pair<std::string, std::string>> substitutions;
    bool present = false;
    const std::string address = OwnValue(own, "IPAddress", &present);
    if (present)
    {
        bool hasPort = false;
        const std::string port = OwnValue(own, "Port", &hasPort);
        // Host "cam" with port "8080" gives "cam:8080". Without an IPAddress row no pair is added
        // and the token stays in the URL as it is.
        substitutions.emplace_back("IPADDRESS", hasPort ? address + ":" + port : address);
    }
    const std::string user = std::string(TrimSpace(OwnValue(own, "Username", &present)));
    if (present)
    {
        std::string authentication = user;
        // User "viewer" with password "pw" gives "viewer:pw@", and without a Password row
        // "viewer@". A Username row that is blank gives "", which removes the token together with
        // its "@".
        if (!user.empty())
        {
            bool hasPassword = false;
            const std::string scrambled = OwnValue(own, "Password", &hasPassword);
            if (hasPassword)
            {
                CScrambledPassword password;
                password.SetScrambled(scrambled);
                authentication += ":" + password.GetPlain();
            }
            authentication += "@";
        }
        substitutions.emplace_back("AUTHENTICATION", authentication);
    }
    Substitute(url, substitutions);
    if (OwnValue(own, "IncludeOptions") != "YES") return url;
    std::string query;
    for (int64_t row = 0; row < options.GetRowCount(); ++row)
    {
        const int64_t capability = FindAttribute(capabilities, options.GetString(row, "Attribute"));
        // An option the model has no capability row for has no format to be written in, so it is
        // left out of the query.
        if (capability < 0) continue;
        const CStringEx value(options.GetString(row, "Value"));
        // V2 holds the format of the option and V3 says whether its value must be escaped for use
        // in a URL.
        const bool escape = capabilities.GetString(capability, "V3") == "URLSTRING";
        if (!query.empty()) query += "&";
        query += FormatOption(capabilities.GetString(capability, "V2"), escape ? value.UrlEscape() : value);
    }
    return query.empty() ? url : url + "?" + query;
}

// "cam", 2 and "_url" make "cam2_url".
std::string Item(const std::string& name, int position, const char* suffix)
{
    return name + std::to_string(position) + suffix;
}

}  // namespace

bool AddCameraConfiguration(CDBThread& db, int64_t cameraId, int position, CPropertyList& items,
                            const CDataTable* cameraRows)
{
    CInt64Array ids;
    ids.Add(cameraId);
    // Rows are read only when the caller brought none. Rows that were brought may cover several
    // cameras, so OwnRows picks out this one's in both cases.
    const CDataTable read = cameraRows ? CDataTable() : CameraRows(db, ids);
    const CDataTable own = OwnRows(cameraRows ? *cameraRows : read, cameraId);
    const CDataTable generic = Capabilities(db, "generic");
    if (own.GetRowCount() == 0) return false;
    CDataTable options;
    own.CopyStructureTo(options);
    // Whatever the generic model lists, such as a setting every camera may have, is kept out of
    // the options; otherwise it could end up in the URL query.
    for (int64_t row = 0; row < own.GetRowCount(); ++row)
        if (FindAttribute(generic, own.GetString(row, "Attribute")) < 0)
        {
            const int64_t copy = options.AddRows(1);
            options.SetString(copy, "Attribute", own.GetString(row, "Attribute"));
            options.SetString(copy, "Value", own.GetString(row, "Value"));
        }
    bool hasModel = false;
    const std::string model = OwnValue(own, "Model", &hasModel);
    // A camera without a Model row is described by the generic capabilities.
    const CDataTable capabilities = Capabilities(db, hasModel ? model : "generic");

    items.AddProperty(Item("cam", position, "_id"), cameraId);
    items.AddProperty(Item("cam", position, "_name"), FullName(db, cameraId));
    items.AddProperty(Item("cam", position, "_protocol"), CapabilityValue(capabilities, "PROTOCOL"));
    items.AddProperty(Item("cam", position, "_url"), CameraUrl(own, options, capabilities));
    return true;
}

OverlayResult AddOverlayConfiguration(CDBThread& db, int64_t overlayId, int width, int height, CPropertyList& items)
{
    items.AddProperty("ovl_id", overlayId);
    CDataTable owner;
    RunBound(db,
             "Select TerminalServerGroups.Name from OverlayOwner join TerminalServerGroups on "
             "OverlayOwner.GroupId=TerminalServerGroups.id where OverlayOwner.OverlayId=?",
             {overlayId}, {.result = &owner});
    if (owner.GetRowCount() == 0) return kOverlayNoOwner;
    items.AddProperty("grp_name", owner.GetStringAt(0, 0));

    CDataTable overlay;
    RunBound(db, "Select Attribute, Value from Overlays where OverlayId=? order by id", {overlayId}, {.result = &overlay});
    if (overlay.GetRowCount() == 0) return kOverlayNoRows;
    // Collected in a pass of their own because the Custom row may come after the sizes whose
    // conversion depends on it.
    std::string cameras, initialCamera, custom;
    for (int64_t row = 0; row < overlay.GetRowCount(); ++row)
    {
        const std::string attribute = overlay.GetString(row, "Attribute");
        if (attribute == "Custom") custom = overlay.GetString(row, "Value");
        if (attribute == "Cameras") cameras = overlay.GetString(row, "Value");
        if (attribute == "InitialCamera") initialCamera = overlay.GetString(row, "Value");
    }
    for (int64_t row = 0; row < overlay.GetRowCount(); ++row)
    {
        const std::string attribute = overlay.GetString(row, "Attribute");
        const std::string key = LookupOverlayKey(attribute);
        // Cameras, InitialCamera and Custom have no entry in the overlay key map, so they steer
        // this function but are not sent as items.
        if (key.empty()) continue;
        std::string value = overlay.GetString(row, "Value");
        const bool horizontal = attribute == "Left" || attribute == "Width";
        const bool vertical = attribute == "Top" || attribute == "Height";
        // Unless Custom is "YES", position and size are stored as fractions of the screen: a Left
        // of "0.25" on a width of 1920 is sent as 480. The product is cut to a whole number, not
        // rounded. Custom values go out as stored.
        if (custom != "YES" && (horizontal || vertical))
            value = std::to_string(static_cast<int64_t>(Atof(value) * (horizontal ? width : height)));
        items.AddProperty(key, value);
    }

    const CTableIdArray ids = ParseIdList(cameras);
    items.AddProperty("num_cameras", ids.GetSize());
    if (ids.GetSize() == 0) return kOverlayNoCameras;
    const CDataTable rows = CameraRows(db, ids);
    const int64_t only = ids.GetAt(0);
    // A single entry that is 0 or of type Group stands for a parent, not for a camera to show. The
    // test for 0 comes first, so no rows are needed for that id.
    if (ids.GetSize() == 1 && (only == 0 || OwnValue(OwnRows(rows, only), "Type") == "Group"))
    {
        items.AddProperty("parent_id", only);
        int64_t first = Atoi64(initialCamera);
        // The stored initial camera counts only while CameraTree still has it; otherwise the
        // stored procedure picks one for this parent, with -1 for none.
        const std::string inTree = SelectText(db, "Select count(*) from CameraTree where CameraId=?", {first});
        if (Atoi64(inTree) == 0) first = CStoredProcedures().PickInitialCamera(db, only);
        if (first == -1) return kOverlayNoInitialCamera;
        // The rows read above are those of the parent, so none are passed and the chosen camera's
        // are read afresh.
        AddCameraConfiguration(db, first, 1, items, nullptr);
        return kOverlayDone;
    }
    // Positions start at 1 and follow the list. A camera without rows adds nothing and leaves its
    // number unused, while num_cameras still counts it.
    for (int64_t index = 0; index < ids.GetSize(); ++index)
        AddCameraConfiguration(db, ids.GetAt(index), static_cast<int>(index + 1), items, &rows);
    return kOverlayDone;
}
