/*
 * Edits which cameras an overlay shows, along with its name, position and display options.
 * OnSetActive loads the cameras and the current overlay's attributes into the members and
 * controls; the button handlers change the members, then call Store to write them to the record
 * and ShowChosen to refresh the list and buttons. In multi-overlay mode the page follows itself,
 * once per overlay, with m_nOverlayIndex choosing the overlay; otherwise m_nOverlayId is given and
 * the index is derived from it. Changes go into the caller's record at once, and nothing here
 * saves that record.
 */
#include "TSGroupWizardCameras.h"

#include "ComSqlQuery.h"
#include "DlgTemplateBuilder.h"
#include "OverlayBitmap.h"
#include "OverlayNumbers.h"
#include "QtText.h"
#include "Server.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"
#include "TSGroupWizardOverlayOptions.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "UserPrompts.h"
#include "VyxIndexedListControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace {

// Fields, attributes and captions share one order. Even places are horizontal and odd ones
// vertical, which ShowPosition relies on to choose its scale.
const int kPositionFields[] = {IDC_OVERLAY_LEFT, IDC_OVERLAY_TOP, IDC_OVERLAY_WIDTH, IDC_OVERLAY_HEIGHT};
const char* const kPositionAttributes[] = {"Left", "Top", "Width", "Height"};

// Switches are stored as numbers in text form, and OnOptions writes them back as "1" or "0".
bool On(const std::string& value) { return CutToInt(StoredOverlayNumber(value)) != 0; }

} // namespace

CTSGroupWizardCameras::CTSGroupWizardCameras(int headerTitle, int headerSubTitle, bool multiOverlay)
    : CTSGroupWizardPage(IDD_TSGROUP_CAMERAS, headerTitle, headerSubTitle), m_bMultiOverlay(multiOverlay)
{
}

void CTSGroupWizardCameras::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Name:", 0, QRect(7, 6, 30, 10), -1);
    builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, QRect(40, 4, 120, 12), IDC_OVERLAY_NAME);
    const char* const captions[] = {"Left:", "Top:", "Width:", "Height:"};
    for (int index = 0; index < 4; ++index) {
        // Two fields per row: Height, index 3, has its caption at x 86 and its field at x 119, y
        // 36.
        const int x = index % 2 == 0 ? 7 : 86;
        const int y = 21 + (index / 2) * 15;
        builder.AddStatic(captions[index], 0, QRect(x, y + 2, 30, 10), -1);
        auto* field = static_cast<QLineEdit*>(
            builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, QRect(x + 33, y, 41, 12), kPositionFields[index]));
        // The field owns the validator. It limits typing only; setText in ShowPosition can still
        // show a stored value outside the range.
        field->setValidator(new QIntValidator(0, 99999, field));
    }
    builder.AddControl<COverlayBitmap>(QRect(170, 4, 140, 54), IDC_OVERLAY_CAMERAS_PREVIEW);
    builder.AddButton("All Cameras Available", BS_AUTOCHECKBOX, QRect(7, 62, 160, 10), IDC_OVERLAY_ALL_CAMERAS);
    builder.AddControl<VyxIndexedListControl>(QRect(7, 74, 222, 54), IDC_OVERLAY_CAMERA_LIST);
    builder.AddButton("Add", 0, QRect(236, 62, 74, 14), IDC_OVERLAY_CAMERA_ADD);
    builder.AddButton("Delete", 0, QRect(236, 79, 74, 14), IDC_OVERLAY_CAMERA_DELETE);
    builder.AddButton("Set Initial Camera", 0, QRect(236, 96, 74, 14), IDC_OVERLAY_INITIAL_CAMERA);
    builder.AddButton("Overlay Options", 0, QRect(236, 113, 74, 14), IDC_OVERLAY_OPTIONS);
    AddStatusLine(builder);
}

COverlayBitmap* CTSGroupWizardCameras::Preview() const { return Item<COverlayBitmap>(IDC_OVERLAY_CAMERAS_PREVIEW); }

void CTSGroupWizardCameras::OnInitDialog()
{
    m_nOverlayIndex = 0;
    // Redraw fits the target into the area measured here, so this has to come before the first
    // drawing.
    Preview()->Init(2, false, false);
    auto* list = Item<VyxIndexedListControl>(IDC_OVERLAY_CAMERA_LIST);
    list->SetReportView(true);
    list->setHeaderHidden(true);
    list->InsertColumn(0, "", 0, list->viewport()->width());
    // Several entries can be selected, and OnDelete removes them all at once.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Handle(Item<QCheckBox>(IDC_OVERLAY_ALL_CAMERAS), &QCheckBox::clicked, [this] { OnAllCameras(); });
    Handle(Item<QPushButton>(IDC_OVERLAY_CAMERA_ADD), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_OVERLAY_CAMERA_DELETE), &QPushButton::clicked, [this] { OnDelete(); });
    Handle(Item<QPushButton>(IDC_OVERLAY_INITIAL_CAMERA), &QPushButton::clicked, [this] { OnInitialCamera(); });
    Handle(Item<QPushButton>(IDC_OVERLAY_OPTIONS), &QPushButton::clicked, [this] { OnOptions(); });
}

void CTSGroupWizardCameras::OnSetActive()
{
    if (!Data) return;
    // Must come first: TypeOf below reads the Type column that this fills.
    LoadCameras();
    const COverlayConfig& overlays = Data->Overlays;
    // Stepping through overlays, the index decides and the id follows; past the last overlay the
    // id becomes 0, which makes Store do nothing. On a single overlay the id is fixed and the
    // index serves the preview's selection.
    if (m_bMultiOverlay)
        m_nOverlayId = m_nOverlayIndex < overlays.GetOverlayCount() ? overlays.GetOverlayId(m_nOverlayIndex) : 0;
    else
        m_nOverlayIndex = static_cast<int>(overlays.IndexOfOverlay(m_nOverlayId));

    m_chosen = CTableIdArray();
    m_chosen.AddFromString(Attribute("Cameras"));
    // An empty list or one beginning with 0 means all cameras, matching the "0" that Store writes.
    if (m_chosen.GetSize() > 0 && m_chosen[0] != 0) {
        m_bAllCameras = false;
        // Looking at the first entry is enough, because OnAdd lets a group in only when the list
        // is empty and Add is disabled afterwards.
        m_bGroupChosen = TypeOf(m_chosen[0]) == "Group";
    } else {
        m_bAllCameras = true;
        m_chosen = CTableIdArray();
        m_bGroupChosen = false;
    }
    Item<QLineEdit>(IDC_OVERLAY_NAME)->setText(ToQ(Attribute("Name")));
    ShowPosition();
    Redraw();
    ShowChosen();
}

// Fills the tree used for paths and picking, and the table of names to which two working columns
// are added. Both are read afresh each time the page is shown.
void CTSGroupWizardCameras::LoadCameras()
{
    m_tree.Clear();
    m_cameras.Clear();
    CDataTable tree;
    if (Server) {
        CComSqlQuery treeQuery;
        treeQuery.SetSql("SELECT cameratree.cameraid AS CameraId, cameratree.parentid AS ParentId, cameras.Value AS Type "
                         "FROM CameraTree JOIN Cameras ON cameratree.cameraid = cameras.cameraid and cameras.attribute = "
                         "'Type' and (cameras.Value = 'Group' or cameras.Value = 'Camera')");
        // A failed query leaves the tree empty instead of building it from missing columns.
        if (Server->Query(treeQuery, tree) && tree.FindColumn("ParentId") && tree.FindColumn("CameraId"))
            m_tree.Build(tree, "ParentId", "CameraId");
        CComSqlQuery namesQuery;
        namesQuery.SetSql("SELECT CameraId, Value FROM Cameras WHERE Attribute = 'Name'");
        Server->Query(namesQuery, m_cameras);
    }
    // After a failed query, or without a server, the columns are added by hand so that later reads
    // by name still find them in an empty table.
    if (!m_cameras.FindColumn("CameraId")) m_cameras.AddColumn("CameraId", CDataColumn::TypeInt64);
    if (!m_cameras.FindColumn("Value")) m_cameras.AddColumn("Value", CDataColumn::TypeString);
    m_cameras.AddColumn("NotAllowed", CDataColumn::TypeUInt);
    m_cameras.AddColumn("Type", CDataColumn::TypeString);
    // Without types each entry gets an empty Type, so nothing is treated as a group.
    const bool typed = tree.FindColumn("Type") && tree.FindColumn("CameraId");
    for (int64_t row = 0; row < m_cameras.GetRowCount(); ++row)
        m_cameras.SetString(row, "Type",
                            typed ? tree.LookupStringByInt64("CameraId", m_cameras.GetInt64(row, "CameraId"), "Type") : "");
}

std::string CTSGroupWizardCameras::TypeOf(int64_t id) const
{
    return m_cameras.LookupStringByInt64("CameraId", id, "Type");
}

std::string CTSGroupWizardCameras::Attribute(const char* name) const
{
    return Data->Overlays.GetAttribute(m_nOverlayId, name);
}

void CTSGroupWizardCameras::SetAttribute(const char* name, const std::string& value)
{
    Data->Overlays.SetAttribute(m_nOverlayId, name, value);
}

// A custom overlay stores pixels and can be edited. Others store fractions and are shown read-only
// in pixels: Left 0.5 on a target 1920 wide appears as 960, Height 0.5 on one 1080 high as 540.
void CTSGroupWizardCameras::ShowPosition()
{
    const bool custom = Attribute("Custom") == "YES";
    const double scales[] = {double(Data->GetTargetWidth()), double(Data->GetTargetHeight())};
    for (int index = 0; index < 4; ++index) {
        auto* field = Item<QLineEdit>(kPositionFields[index]);
        field->setEnabled(custom);
        const std::string stored = Attribute(kPositionAttributes[index]);
        field->setText(custom ? ToQ(stored)
                              : QString::number(CutToInt(StoredOverlayNumber(stored) * scales[index % 2])));
    }
}

void CTSGroupWizardCameras::Redraw()
{
    const double width = Data->GetTargetWidth();
    const double height = Data->GetTargetHeight();
    COverlayBitmap* preview = Preview();
    preview->SetTargetSize(width, height, true);
    preview->RemoveAllRects();
    const COverlayConfig& overlays = Data->Overlays;
    for (int64_t index = 0; index < overlays.GetOverlayCount(); ++index) {
        const int64_t id = overlays.GetOverlayId(index);
        const CFRect rect = StoredOverlayRect(overlays, id);
        // The preview scales from target pixels, so fractions are multiplied up first while custom
        // rectangles go in as stored. Rectangles are added in overlay order, which is what lets
        // m_nOverlayIndex pick the selected one.
        preview->AddRect(overlays.GetAttribute(id, "Custom") == "NO" ? InPixels(rect, width, height) : rect);
    }
    preview->SetSelected(m_nOverlayIndex);
    preview->update();
}

void CTSGroupWizardCameras::ShowChosen()
{
    auto* list = Item<VyxIndexedListControl>(IDC_OVERLAY_CAMERA_LIST);
    Item<QCheckBox>(IDC_OVERLAY_ALL_CAMERAS)->setChecked(m_bAllCameras);
    list->DeleteAllItems();
    list->setEnabled(!m_bAllCameras);
    // With a group chosen the list is complete, so Add is off. An initial camera can be set only
    // where one choice stands for many cameras: all of them, or a group.
    Item<QPushButton>(IDC_OVERLAY_CAMERA_ADD)->setEnabled(!m_bAllCameras && !m_bGroupChosen);
    Item<QPushButton>(IDC_OVERLAY_CAMERA_DELETE)->setEnabled(!m_bAllCameras);
    Item<QPushButton>(IDC_OVERLAY_INITIAL_CAMERA)->setEnabled(m_bAllCameras || m_bGroupChosen);
    // The list is left blank for all cameras, but m_chosen keeps its entries, so unticking the box
    // brings the earlier choice back while the page stays open.
    if (!m_bAllCameras)
        for (int64_t id : m_chosen) list->AddItem(m_tree.GetPathName(id, m_cameras, "CameraId", "Value", true), id);
    Refresh();
}

void CTSGroupWizardCameras::Store()
{
    // An id of 0 means there is no overlay to write to.
    if (!Data || !GetWindow() || m_nOverlayId == 0) return;
    SetAttribute("Name", FromQ(Item<QLineEdit>(IDC_OVERLAY_NAME)->text()));
    // Only custom positions are written back. The other fields show pixels made from fractions,
    // and storing them would replace 0.5 with 960.
    if (Attribute("Custom") == "YES")
        for (int index = 0; index < 4; ++index)
            SetAttribute(kPositionAttributes[index], FromQ(Item<QLineEdit>(kPositionFields[index])->text()));
    SetAttribute("Cameras", m_bAllCameras ? "0" : m_chosen.ToString());
}

void CTSGroupWizardCameras::OnAdd()
{
    // Groups may be picked only while the list is empty, so it holds either one group or
    // individual cameras. The flag is worked out on each call because OnInitialCamera uses the
    // same column differently.
    for (int64_t row = 0; row < m_cameras.GetRowCount(); ++row)
        m_cameras.SetInt(row, "NotAllowed", m_chosen.GetSize() > 0 && m_cameras.GetString(row, "Type") == "Group" ? 1 : 0);
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_pTree = &m_tree;
    picker.m_pNames = &m_cameras;
    picker.m_strKeyColumn = "CameraId";
    picker.m_strKindColumn = "Type";
    picker.m_strTopText = "Cameras";
    picker.m_strTitle = "Select Camera or Group";
    // Cancelling, picking nothing or picking an entry already listed leaves the choice unchanged.
    if (picker.DoModal() == IDOK && picker.m_nSelectedId > 0 && m_chosen.Find(picker.m_nSelectedId) < 0) {
        m_chosen.Add(picker.m_nSelectedId);
        if (TypeOf(picker.m_nSelectedId) == "Group") {
            m_bGroupChosen = true;
            // A group starts on a camera picked from it; adding a single camera resets the initial
            // camera to 0.
            SetAttribute("InitialCamera", std::to_string(Data->Overlays.PickInitialCamera(picker.m_nSelectedId)));
        } else {
            SetAttribute("InitialCamera", "0");
        }
    }
    // Runs after a cancelled pick too, which also keeps a name or position typed so far.
    Store();
    ShowChosen();
}

void CTSGroupWizardCameras::OnDelete()
{
    std::vector<int64_t> selected;
    Item<VyxIndexedListControl>(IDC_OVERLAY_CAMERA_LIST)->GetSelectedIds(selected);
    for (int64_t id : selected) m_chosen.RemoveValue(id);
    // A group is the only entry when present, so the flag needs clearing only once the list is
    // empty; Add then becomes available again.
    if (m_chosen.GetSize() == 0) m_bGroupChosen = false;
    Store();
    ShowChosen();
}

void CTSGroupWizardCameras::OnAllCameras()
{
    m_bAllCameras = Item<QCheckBox>(IDC_OVERLAY_ALL_CAMERAS)->isChecked();
    if (m_bAllCameras) {
        SetAttribute("InitialCamera", std::to_string(Data->Overlays.PickInitialCamera(0)));
        // Cycling is switched off here, in line with OnOptions, which does not allow it for all
        // cameras.
        SetAttribute("CycleEnabled", "0");
    }
    Store();
    ShowChosen();
}

void CTSGroupWizardCameras::OnInitialCamera()
{
    // Root 0 offers the whole tree; otherwise the first entry, the chosen group, limits the picker
    // to what lies below it.
    const int64_t root = m_bAllCameras || m_chosen.GetSize() == 0 ? 0 : m_chosen[0];
    CTree below;
    below.CopySubtree(nullptr, m_tree, root);
    // Here groups are what cannot be picked, since the result has to be one camera.
    for (int64_t row = 0; row < m_cameras.GetRowCount(); ++row)
        m_cameras.SetInt(row, "NotAllowed", m_cameras.GetString(row, "Type") == "Group" ? 1 : 0);
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    // The picker holds plain pointers, so the local subtree has to outlive it.
    picker.m_pTree = &below;
    picker.m_pNames = &m_cameras;
    picker.m_strKeyColumn = "CameraId";
    picker.m_strKindColumn = "Type";
    picker.m_strTopText = root == 0 ? "Cameras" : m_cameras.LookupStringByInt64("CameraId", root, "Value");
    picker.m_strTitle = "Select Initial Camera";
    picker.m_nSelectedId = CutToInt(StoredOverlayNumber(Attribute("InitialCamera")));
    if (picker.DoModal() == IDOK) SetAttribute("InitialCamera", std::to_string(picker.m_nSelectedId));
    Store();
}

void CTSGroupWizardCameras::OnOptions()
{
    CTSGroupWizardOverlayOptions options(GetWindow());
    const auto number = [this](const char* name) { return CutToInt(StoredOverlayNumber(Attribute(name))); };
    // Pairs up with names below by position; a new switch needs an entry at the same place in both
    // arrays.
    bool* const switches[] = {&options.m_bEnabled,     &options.m_bScale,        &options.m_bCrop,
                              &options.m_bInteractive, &options.m_bCycleEnabled, &options.m_bShowFullCameraName};
    const char* const names[] = {"Enabled", "Scale", "Crop", "Interactive", "CycleEnabled", "ShowFullCameraName"};
    for (size_t index = 0; index < std::size(names); ++index) *switches[index] = On(Attribute(names[index]));
    options.m_nBorderSize = number("BorderSize");
    options.m_nCycleTime = number("CycleTime");
    options.m_nNameSize = number("NameSize");
    options.m_nNamePosition = number("NamePosition");
    // Cycling needs more than one possible camera: a group, or at least two single cameras. One
    // camera alone does not qualify.
    options.m_bCyclingAllowed = !m_bAllCameras && (m_bGroupChosen || m_chosen.GetSize() >= 2);
    // Leaving the dialog without OK writes none of the options.
    if (options.DoModal() != IDOK) return;
    for (size_t index = 0; index < std::size(names); ++index) SetAttribute(names[index], *switches[index] ? "1" : "0");
    SetAttribute("BorderSize", std::to_string(options.m_nBorderSize));
    SetAttribute("CycleTime", std::to_string(options.m_nCycleTime));
    SetAttribute("NameSize", std::to_string(options.m_nNameSize));
    SetAttribute("NamePosition", std::to_string(options.m_nNamePosition));
}

// Returns this page's own id while overlays remain: with three, the index goes 0, 1, 2 and the
// next call returns 0. Only the index moves here. m_nOverlayId keeps the old overlay until
// OnSetActive, so a Store in between still writes to the right one.
int CTSGroupWizardCameras::NextPage()
{
    if (!m_bMultiOverlay) return -1;
    if (m_nOverlayIndex < Data->Overlays.GetOverlayCount() - 1) {
        ++m_nOverlayIndex;
        return IDD_TSGROUP_CAMERAS;
    }
    return 0;
}

// Steps back through the overlays in the same way, returning 0 from the first one.
int CTSGroupWizardCameras::BackPage()
{
    if (m_bMultiOverlay && m_nOverlayIndex > 0) {
        --m_nOverlayIndex;
        return IDD_TSGROUP_CAMERAS;
    }
    return 0;
}

// Uses the same condition under which NextPage moves on to a further overlay, so the two have to
// change together.
bool CTSGroupWizardCameras::NextEnabled()
{
    return m_bMultiOverlay && m_nOverlayIndex < Data->Overlays.GetOverlayCount() - 1;
}
