/*
 * Edits the name, group, model and network location of a camera, or just the name and group of a
 * camera group. OnInitDialog loads the model list into Models once, and OnSetActive then shows the
 * table's values each time the page comes up. Choices in either combo run through SelectModel,
 * which keeps both combos, ChosenModelId and the table's capabilities in step. Name and address go
 * to the table as they are typed, because UpdateButtons judges the table and not the controls;
 * Store writes the rest.
 */
#include "CameraPropWizardName.h"

#include "AddressField.h"
#include "CameraPropertyTable.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "IPAddressCtrl.h"
#include "IPString.h"
#include "QtText.h"
#include "Server.h"
#include "ServersWizardIds.h"
#include "StringEx.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "UserPrompts.h"
#include "WizardSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

// The combo's items sorted by text, each with its row of the model list.
void AddSorted(QComboBox& combo, std::vector<std::pair<std::string, int64_t>> items)
{
    // Plain byte order, so "Zeta" comes before "alpha"; items with equal text keep the order of
    // their rows.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // After sorting, an item's position no longer tells its row in Models, so the row travels as
    // item data and the choice handlers read it back.
    for (const auto& [text, row] : items) combo.addItem(ToQ(text), qlonglong(row));
}

// A missing column reads as empty text, so callers need not check what the pivot produced.
std::string Column(const CDataTable& table, int64_t row, const char* column)
{
    return table.FindColumn(column) ? table.GetString(row, column) : std::string();
}

} // namespace

CCameraPropWizardName::CCameraPropWizardName(int headerTitle, int headerSubTitle)
    : CCameraPropWizardPage(IDD_CAMERA_NAME, headerTitle, headerSubTitle)
{
}

void CCameraPropWizardName::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Camera Name", 0, QRect(7, 2, 303, 44), IDC_CAMERA_NAME_BOX);
    builder.AddStatic("Camera Name", 0, QRect(14, 14, 60, 9), IDC_CAMERA_NAME_LABEL);
    AddEdit(builder, QRect(78, 12, 150, 13), IDC_CAMERA_NAME);
    builder.AddStatic("Group", 0, QRect(14, 30, 60, 9), -1);
    AddEdit(builder, QRect(78, 28, 150, 13), IDC_CAMERA_GROUP_PATH);
    builder.AddButton("Change Group", 0, QRect(236, 27, 66, 14), IDC_CAMERA_CHANGE_GROUP);
    builder.AddGroupBox("Camera Model", 0, QRect(7, 48, 303, 44), IDC_CAMERA_MODEL_BOX);
    builder.AddStatic("Make", 0, QRect(14, 60, 60, 9), IDC_CAMERA_MAKE_LABEL);
    builder.AddComboBox(0, QRect(78, 58, 150, 80), IDC_CAMERA_MAKE);
    builder.AddStatic("Model", 0, QRect(14, 76, 60, 9), IDC_CAMERA_MODEL_LABEL);
    builder.AddComboBox(0, QRect(78, 74, 150, 80), IDC_CAMERA_MODEL);
    builder.AddGroupBox("Network Location", 0, QRect(7, 94, 303, 30), IDC_CAMERA_NETWORK_BOX);
    builder.AddStatic("IP Address", 0, QRect(14, 107, 60, 9), IDC_CAMERA_ADDRESS_LABEL);
    builder.AddControl<CIPAddressCtrl>(QRect(78, 105, 100, 13), IDC_CAMERA_ADDRESS);
    builder.AddStatic("Port", 0, QRect(190, 107, 25, 9), IDC_CAMERA_PORT_LABEL);
    AddEdit(builder, QRect(216, 105, 40, 13), IDC_CAMERA_PORT);
    builder.AddStatic("", 0, QRect(7, 130, 303, 9), IDC_CAMERA_STATUS);
}

void CCameraPropWizardName::OnInitDialog()
{
    // The path changes only through the group picker, never by typing.
    Item<QLineEdit>(IDC_CAMERA_GROUP_PATH)->setReadOnly(true);
    // The controls are hidden, not left out, so code that looks them up by id, such as
    // OnSetActive, works for groups too.
    if (Table->IsGroup()) {
        for (int id : {IDC_CAMERA_ADDRESS, IDC_CAMERA_MAKE, IDC_CAMERA_MODEL, IDC_CAMERA_PORT, IDC_CAMERA_ADDRESS_LABEL,
                       IDC_CAMERA_PORT_LABEL, IDC_CAMERA_MAKE_LABEL, IDC_CAMERA_MODEL_LABEL, IDC_CAMERA_MODEL_BOX,
                       IDC_CAMERA_NETWORK_BOX})
            Item<QWidget>(id)->hide();
        Item<QLabel>(IDC_CAMERA_NAME_LABEL)->setText("Camera Group Name");
        Item<QWidget>(IDC_CAMERA_NAME_BOX)->setProperty("title", "Camera Group Name");
    }
    // Without a server, or when the query fails or finds nothing, the list stays empty and
    // SelectModel keeps the stored model.
    Models.Clear();
    if (Server) {
        CComSqlQuery query;
        query.SetSql("SELECT Model, Attribute, V1 FROM CameraCapabilities WHERE (Attribute = 'MANUFACTURER' OR "
                     "Attribute = 'MODEL')");
        CDataTable rows;
        if (Server->Query(query, rows) && rows.GetRowCount() > 0) {
            const std::vector<std::string> values{"V1"};
            // Turns the two attribute rows of a model into one row: (m1, MANUFACTURER, A) and (m1,
            // MODEL, B) become m1 with A under "MANUFACTURER.V1" and B under "MODEL.V1".
            rows.PivotQualified(Models, "Model", "Attribute", &values);
        }
    }
    // The id column has to give up the name "Model" before "MODEL.V1" takes it, or two columns
    // would share the name.
    if (Models.FindColumn("Model")) Models.SetColumnName("Model", "ModelId");
    if (Models.FindColumn("MANUFACTURER.V1")) Models.SetColumnName("MANUFACTURER.V1", "Manufacturer");
    if (Models.FindColumn("MODEL.V1")) Models.SetColumnName("MODEL.V1", "Model");
    // One entry per manufacturer, holding the first row that names it. Rows with makes A, B, A
    // give (A, 0) and (B, 1).
    std::vector<std::pair<std::string, int64_t>> makes;
    for (int64_t row = 0; row < Models.GetRowCount(); ++row) {
        const std::string make = Column(Models, row, "Manufacturer");
        if (std::none_of(makes.begin(), makes.end(), [&](const auto& item) { return item.first == make; }))
            makes.emplace_back(make, row);
    }
    AddSorted(*Item<QComboBox>(IDC_CAMERA_MAKE), makes);
    // The node's own name is left out, so the field shows the group that contains it.
    Item<QLineEdit>(IDC_CAMERA_GROUP_PATH)->setText(ToQ(GroupPath(Table->GetNodeId(), false)));
    // Qt emits activated only for a choice by the user, so the setCurrentIndex calls in
    // SelectModel do not come back here.
    Handle(Item<QComboBox>(IDC_CAMERA_MAKE), &QComboBox::activated, [this] { OnMakeChosen(); });
    Handle(Item<QComboBox>(IDC_CAMERA_MODEL), &QComboBox::activated, [this] { OnModelChosen(); });
    Handle(Item<QLineEdit>(IDC_CAMERA_NAME), &QLineEdit::textChanged, [this] {
        if (m_filling) return;
        Table->SetValue("Name", FromQ(Item<QLineEdit>(IDC_CAMERA_NAME)->text()));
        UpdateButtons();
    });
    Handle(Item<CIPAddressCtrl>(IDC_CAMERA_ADDRESS), &CIPAddressCtrl::FieldChanged, [this] {
        if (m_filling) return;
        Table->SetValue("IPAddress", ReadAddress(*Item<CIPAddressCtrl>(IDC_CAMERA_ADDRESS)));
        UpdateButtons();
    });
    Handle(Item<QPushButton>(IDC_CAMERA_CHANGE_GROUP), &QPushButton::clicked, [this] { OnChangeGroup(); });
}

void CCameraPropWizardName::OnSetActive()
{
    // Filling the controls raises the same change signals as typing. The flag keeps the handlers
    // from writing back to the table while the fields are only partly filled.
    m_filling = true;
    Item<QLineEdit>(IDC_CAMERA_NAME)->setText(ToQ(Table->GetValue("Name")));
    ShowAddress(*Item<CIPAddressCtrl>(IDC_CAMERA_ADDRESS), Table->GetValue("IPAddress"));
    Item<QLineEdit>(IDC_CAMERA_PORT)->setText(ToQ(Table->GetValue("Port")));
    m_filling = false;
    if (!Table->IsGroup()) SelectModel(Table->GetValue("Model"));
    UpdateButtons();
}

// Shows the model with this id, compared without regard to case, or the first row if the list
// lacks it. In that fallback ChosenModelId and the table part ways: for an unknown "x9"
// ChosenModelId becomes the id of row 0, while SetModel still receives "x9".
void CCameraPropWizardName::SelectModel(const std::string& modelId)
{
    int64_t row = -1;
    for (int64_t index = 0; index < Models.GetRowCount() && row < 0; ++index)
        if (EqualNoCase(Column(Models, index, "ModelId"), modelId)) row = index;
    if (row < 0 && Models.GetRowCount() > 0) row = 0;
    if (row >= 0) {
        auto* makes = Item<QComboBox>(IDC_CAMERA_MAKE);
        makes->setCurrentIndex(makes->findText(ToQ(Column(Models, row, "Manufacturer"))));
        // Has to precede the search for the model name, because it clears the combo and refills it
        // with this make's models.
        FillModelList(Column(Models, row, "Manufacturer"));
        auto* models = Item<QComboBox>(IDC_CAMERA_MODEL);
        const int item = models->findText(ToQ(Column(Models, row, "Model")));
        if (item >= 0) models->setCurrentIndex(item);
        ChosenModelId = Column(Models, row, "ModelId");
    } else {
        // No model list at all: the stored model stays.
        ChosenModelId = modelId;
    }
    // The capabilities stay those asked for until the user picks a model.
    Table->SetModel(modelId);
}

void CCameraPropWizardName::FillModelList(const std::string& make)
{
    auto* models = Item<QComboBox>(IDC_CAMERA_MODEL);
    models->clear();
    std::vector<std::pair<std::string, int64_t>> items;
    for (int64_t row = 0; row < Models.GetRowCount(); ++row)
        if (Column(Models, row, "Manufacturer") == make) items.emplace_back(Column(Models, row, "Model"), row);
    AddSorted(*models, items);
    // Selects the first name in sorted order for now; SelectModel then moves to the wanted model
    // if it finds it.
    models->setCurrentIndex(models->count() > 0 ? 0 : -1);
}

void CCameraPropWizardName::OnMakeChosen()
{
    auto* makes = Item<QComboBox>(IDC_CAMERA_MAKE);
    // No selection counts as the first item. With an empty combo that gives 0 against a count of
    // 0, and the next line returns.
    const int item = makes->currentIndex() < 0 ? 0 : makes->currentIndex();
    if (item >= makes->count()) return;
    // The item data is the make's first row in Models, so that model is picked even if another one
    // sorts ahead of it.
    SelectModel(Column(Models, makes->itemData(item).toLongLong(), "ModelId"));
    UpdateButtons();
}

void CCameraPropWizardName::OnModelChosen()
{
    auto* models = Item<QComboBox>(IDC_CAMERA_MODEL);
    if (models->currentIndex() < 0) return;
    SelectModel(Column(Models, models->currentData().toLongLong(), "ModelId"));
    UpdateButtons();
}

// Offers the camera groups in a picker and moves the node on the table to the chosen one.
// Cancelling, or choosing the node itself or its present parent, changes nothing.
void CCameraPropWizardName::OnChangeGroup()
{
    if (!Server) return;
    CComSqlQuery treeQuery;
    // The join keeps only nodes of type Group, so single cameras are not in the tree as
    // destinations.
    treeQuery.SetSql("SELECT cameratree.cameraid AS CameraId, cameratree.parentid AS ParentId FROM CameraTree JOIN "
                     "Cameras ON cameratree.cameraid = cameras.cameraid AND cameras.attribute = 'Type' AND "
                     "cameras.Value = 'Group'");
    CDataTable treeRows;
    CTree tree;
    if (Server->Query(treeQuery, treeRows) && treeRows.FindColumn("ParentId")) tree.Build(treeRows, "ParentId", "CameraId");
    CComSqlQuery namesQuery;
    namesQuery.SetSql("SELECT CameraId, Value FROM Cameras WHERE Attribute = 'Name'");
    CDataTable names;
    Server->Query(namesQuery, names);
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    // The picker is given pointers to these locals, which therefore have to live until DoModal
    // returns.
    picker.m_pTree = &tree;
    picker.m_pNames = &names;
    picker.m_strTitle = "Select Camera Group";
    picker.m_strKeyColumn = "CameraId";
    picker.m_strTopText = "Cameras";
    picker.m_nSelectedId = Table->GetParentId();
    if (picker.DoModal() != IDOK) return;
    const int64_t group = picker.m_nSelectedId;
    if (group == Table->GetNodeId() || group == Table->GetParentId()) return;
    // A group must not move below itself. With 5 above 7 above 9, moving 5 to 9 would close a
    // loop, so 7 and 9 are refused.
    CInt64Array below;
    tree.GetDescendants(Table->GetNodeId(), below);
    if (below.Find(group) >= 0) {
        UserPrompts().MessageBox("Cannot copy. The destination group is a subgroup of the source group",
                                 "Error Moving Camera", MB_OK);
        return;
    }
    Table->MoveToParent(group);
    // Here the id is the new parent, so its own name belongs to the path, unlike the call with the
    // node's id in OnInitDialog.
    Item<QLineEdit>(IDC_CAMERA_GROUP_PATH)->setText(ToQ(GroupPath(group, true)));
    UpdateButtons();
}

// Reads the ancestors from the server's tree and then queries their names. The result is empty
// without a server, without ancestors or when the query fails.
std::string CCameraPropWizardName::GroupPath(int64_t id, bool includeSelf) const
{
    if (!Server) return {};
    CInt64Array ids;
    Server->CameraTree.GetAncestors(id, ids);
    if (ids.GetSize() == 0) return {};
    CComSqlQuery query;
    query.SetTable("Cameras", CConstructSql::StatementSelect);
    query.AddColumn("CameraId");
    query.AddColumn("Value");
    query.AddWhereString("Attribute", "Name", "=", "AND", true);
    // Up to ten ids are listed one by one, as in "(CameraId = 3 OR CameraId = 8)". A longer path
    // is queried as the range from lowest to highest id, which can also bring in names of nodes
    // off the path.
    if (ids.GetSize() <= 10) {
        std::string any;
        for (int64_t ancestor : ids) any += (any.empty() ? "(" : " OR ") + std::string("CameraId = ") + std::to_string(ancestor);
        query.AddWhereClause(any + ")", "AND");
    } else {
        // Dereferencing the results is valid because an empty id list has already returned.
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        query.AddWhereInt64("CameraId", *low, ">=", "AND");
        query.AddWhereInt64("CameraId", *high, "<=", "AND");
    }
    CDataTable names;
    if (!Server->Query(query, names) || !names.FindColumn("CameraId")) return {};
    return Server->CameraTree.GetPathName(id, names, "CameraId", "Value", includeSelf);
}

void CCameraPropWizardName::UpdateButtons()
{
    // A group has no further page, and a camera needs a valid address first.
    const bool next = !Table->IsGroup() && CIPString(Table->GetValue("IPAddress")).IsValid();
    SetButtons(false, next, true, IDC_CAMERA_STATUS);
}

void CCameraPropWizardName::Store()
{
    Table->SetValue("Name", FromQ(Item<QLineEdit>(IDC_CAMERA_NAME)->text()));
    if (!Table->IsGroup()) {
        Table->SetValue("IPAddress", ReadAddress(*Item<CIPAddressCtrl>(IDC_CAMERA_ADDRESS)));
        Table->SetValue("Port", FromQ(Item<QLineEdit>(IDC_CAMERA_PORT)->text()));
        // ChosenModelId is filled by SelectModel, so the page must have been active before this
        // runs. The model is written ahead of ApplyModelOptions, which follows as the last step on
        // the table.
        Table->SetValue("Model", ChosenModelId);
        Table->ApplyModelOptions();
    }
    Item<QLineEdit>(IDC_CAMERA_GROUP_PATH)->setText(ToQ(GroupPath(Table->GetParentId(), true)));
}

bool CCameraPropWizardName::OnWizardFinish()
{
    std::string message;
    // Validate looks at the table, so the fields have to be stored first.
    Store();
    if (Table->Validate(message)) return true;
    UpdateButtons();
    return false;
}
