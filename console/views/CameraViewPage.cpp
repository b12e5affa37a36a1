/*
 * Fills the list for one camera or camera group and opens a camera's management address on the
 * desktop. AttachTab stores the shown id, which QueryCamera reads, and for the Connect tab also
 * builds m_address, which FillTab later lists without a query. EnterTab attaches before the base
 * class enters the tab and LeaveTab detaches after the base class has left it, so both values
 * stand for the whole visit. Event log work is handed to m_eventLog.
 */
#include "CameraViewPage.h"

#include "ComSqlQuery.h"
#include "ListCtrlEx.h"
#include "PageTabs.h"
#include "QtText.h"
#include "Server.h"
#include "StringArrayEx.h"
#include "TreeItemData.h"
#include "UserPrompts.h"

#include <QUrl>

namespace {

// The first row's Value of the attribute.
std::string ValueOf(const CDataTable& rows, const char* attribute)
{
    return rows.LookupStringByString("Attribute", attribute, "Value");
}

void ReplaceAll(std::string& text, const std::string& name, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the name is not
    // replaced again and the loop ends. The name must not be empty, because an empty text is found
    // at every position.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

} // namespace

// With the template "%AUTHENTICATION%%IPADDRESS%/setup", address "cam", port "8080" and user "a
// b", the result is "a%20b@cam:8080/setup". Encoding also turns an "@" in the user name into
// "%40", so it cannot be taken for the end of the credentials.
std::string CameraManagementAddress(const std::string& urlTemplate, const std::string& address, const std::string& port,
                                    const std::string& user)
{
    const std::string host = port.empty() ? address : address + ":" + port;
    const std::string credentials = user.empty() ? std::string() : QUrl::toPercentEncoding(ToQ(user)).toStdString() + "@";
    std::string url = urlTemplate;
    ReplaceAll(url, "%IPADDRESS%", host);
    ReplaceAll(url, "%AUTHENTICATION%", credentials);
    return url;
}

bool IsOpenableCameraAddress(const std::string& address)
{
    // In strict mode a malformed address makes the URL invalid instead of being repaired.
    const QUrl url(ToQ(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

// The column layouts are added in the order of the tab constants: Config, Connect, then the event
// log's own.
CameraViewPage::CameraViewPage() : m_eventLog(*this, "camera", kEventLog)
{
    AddTabColumns({250, 250}, {nullptr, nullptr});
    // The whole address fits.
    AddTabColumns({250, 500}, {nullptr, nullptr});
    m_eventLog.AddColumnLayout();
}

int CameraViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    return SetupCameraTabs(*this, tabs, item);
}

int CameraViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (tab == kEventLog) {
        m_eventLog.SetupColumns();
        return 0;
    }
    if (!m_mainList) return 0;
    // Connect shows the address in the main list: the pane has no browser of its own.
    m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 250);
    m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 250);
    // The widths can only be restored once the columns exist.
    RestoreColumnWidths();
    return 0;
}

void CameraViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // The id is -1 when there is no item.
    AttachTab(server, item ? item->Id : -1, tab);
    RightViewPage::EnterTab(tab, server, item);
}

void CameraViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveTab(tab, server, item);
    DetachTab(server, m_shownObjectId, tab);
}

void CameraViewPage::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    const int64_t id = item ? item->Id : -1;
    // Attaching on the Connect tab opens the desktop's browser, so without this check every
    // refresh of the same camera would open it again.
    if (id == m_shownObjectId) return;
    DetachTab(server, m_shownObjectId, tab);
    AttachTab(server, id, tab);
}

void CameraViewPage::AttachTab(CServer* server, int64_t cameraId, int tab)
{
    // This comes first because OpenManagementPage queries the camera through this member.
    m_shownObjectId = cameraId;
    if (tab == kConnect) {
        if (HasViewCamerasRight(server))
            OpenManagementPage(server);
        else
            UserPrompts().MessageBox("You do not have permission to view the camera", "Camera Connect", MB_OK);
    } else if (tab == kEventLog) {
        // Only the id is known here, so the event log gets a temporary node that carries nothing
        // else.
        TREEITEMDATA node;
        node.Id = cameraId;
        m_eventLog.Enter(server, &node);
    }
}

// The id parameter is unused: what is undone is the page's own state.
void CameraViewPage::DetachTab(CServer* server, int64_t, int tab)
{
    if (tab == kConnect) {
        m_address.clear();
        ShowList(m_mainList);
    } else if (tab == kEventLog) {
        m_eventLog.Leave(server);
        ShowList(m_mainList);
    }
    ClearShownObject();
}

bool CameraViewPage::HasViewCamerasRight(CServer* server)
{
    CStringArrayEx rights;
    // A missing server or failed permission call counts as not having the right. Find gives an
    // index, so 0 is a hit too.
    return server && server->GetPermissions(rights) && rights.Find("View Cameras") >= 0;
}

CDataTable CameraViewPage::QueryCamera(CServer& server) const
{
    CComSqlQuery query;
    query.SetSql("SELECT CameraId, Attribute, Value FROM Cameras WHERE CameraId = " + std::to_string(m_shownObjectId));
    CDataTable rows;
    server.Query(query, rows);
    return rows;
}

void CameraViewPage::OpenManagementPage(CServer* server)
{
    // Clearing first means that no address of an earlier camera is left when there is no server.
    m_address.clear();
    if (!server) return;
    const CDataTable camera = QueryCamera(*server);
    CComSqlQuery capability;
    capability.SetTable("CameraCapabilities", CConstructSql::StatementSelect);
    capability.AddColumn("V1");
    capability.AddWhereString("Model", ValueOf(camera, "Model"), "=", "AND", true);
    capability.AddWhereString("Attribute", "MANAGEURLTEMPLATE", "=", "", true);
    CDataTable templates;
    server->Query(capability, templates);
    // Without a template for the model the address becomes empty.
    const std::string urlTemplate = templates.GetRowCount() > 0 && templates.GetColumnCount() > 0 ? templates.GetStringAt(0, 0) : "";
    // The address is kept even if it is not opened, so the Connect tab can still show it.
    m_address = CameraManagementAddress(urlTemplate, ValueOf(camera, "IPAddress"), ValueOf(camera, "Port"),
                                        ValueOf(camera, "Username"));
    // An empty address, or one of another kind, opens nothing.
    if (IsOpenableCameraAddress(m_address)) UserPrompts().OpenOnDesktop(m_address);
}

void CameraViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    m_rows->clear();
    if (!server->IsConnected()) {
        ShowServerError(*server);
        ShowItems();
        return;
    }
    if (m_currentTab == kEventLog) {
        m_eventLog.Fill(server, item);
        return;
    }
    if (m_currentTab == kConnect) {
        AddRow("Camera Address", m_address, 0);
        ShowItems();
        return;
    }
    const CDataTable camera = QueryCamera(*server);
    // The query itself can lose the connection. Without this second check that would look like a
    // camera with no data.
    if (!server->IsConnected()) {
        ShowServerError(*server);
        ShowItems();
        return;
    }
    if (camera.GetRowCount() > 0) {
        AddHeaderRow("Camera Configuration", "", 0);
        AddRow("Camera Name", ValueOf(camera, "Name"), 0);
        // Groups are stored in the same table but get only the name row, and the second query is
        // saved for them.
        if (ValueOf(camera, "Type") == "Camera") {
            AddRow("Camera IP Address", ValueOf(camera, "IPAddress"), 0);
            AddRow("Camera Port", ValueOf(camera, "Port"), 0);
            CComSqlQuery query;
            query.SetTable("CameraCapabilities", CConstructSql::StatementSelect);
            // Manufacturer and model are shown from the capability rows found by the camera's
            // stored model, not from the camera's own rows.
            query.AddWhereString("Model", ValueOf(camera, "Model"), "=", "", true);
            CDataTable capabilities;
            server->Query(query, capabilities);
            AddRow("Manufacturer", capabilities.LookupStringByString("Attribute", "MANUFACTURER", "V1"), 0);
            AddRow("Model", capabilities.LookupStringByString("Attribute", "MODEL", "V1"), 0);
        }
    }
    ShowItems();
}

void CameraViewPage::OnDoubleClick(CServer* server, int item, QWidget*)
{
    // An item of -1 means that no row was hit.
    if (m_currentTab == kEventLog && item != -1) m_eventLog.ShowEventDetails(server, item);
}

void CameraViewPage::OnColumnClick(int column)
{
    if (m_currentTab == kEventLog)
        m_eventLog.OnColumnClick(column);
    else
        RightViewPage::OnColumnClick(column);
}
