/*
 * Edits module parameters in a list that serves as the working copy: Set, Set to Default and
 * Browse change row texts, and OnOK compares these with the module entry and writes back the
 * differences. A click on a row opens one editor for it, a text field or a combo box depending on
 * the parameter's type. Each row carries the index of its parameter as item data, and m_row
 * remembers the row clicked last. The module is held by reference, so it must outlive the dialog.
 */
#include "TermPropWizardModuleProperties.h"

#include "ComSqlQuery.h"
#include "DataTable.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "FileList.h"
#include "ModuleConfiguration.h"
#include "ModuleImages.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "Server.h"
#include "TerminalWizardIds.h"
#include "VyxListControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// These types take their choices from the TerminalCapabilities table, while "LIST" takes them from
// the module's own ModulePropLists rows.
bool IsCapabilityType(const std::string& type) { return type == "TOUCH_PORT" || type == "TOUCH_BAUD" || type == "SERIAL"; }

}  // namespace

int CTermPropWizardModuleProperties::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_MODULE_PROPERTIES, QRect(0, 0, 372, 196), "Module Properties", m_parent);
    m_list = builder.AddControl<VyxListControl>(QRect(7, 7, 358, 110), IDC_PARAMETERS);
    builder.AddStatic("Parameter", 0, QRect(7, 125, 40, 8), -1);
    AddEdit(builder, QRect(50, 123, 315, 12), IDC_PARAMETER_NAME).setReadOnly(true);
    builder.AddStatic("Value", 0, QRect(7, 142, 40, 8), -1);
    AddEdit(builder, QRect(50, 140, 200, 12), IDC_PARAMETER_VALUE);
    // The combo box lies exactly over the value field, so one of the two has to be hidden:
    // ResetEditor shows the field, PrepareValueEditor swaps in the combo box for list types.
    builder.AddComboBox(0, QRect(50, 140, 200, 80), IDC_PARAMETER_CHOICE);
    builder.AddButton("Browse", 0, QRect(255, 139, 50, 14), IDC_BROWSE_FILE);
    builder.AddButton("Set", 0, QRect(310, 139, 55, 14), IDC_SET);
    builder.AddButton("Use Group Value", BS_AUTOCHECKBOX, QRect(50, 158, 100, 10), IDC_USE_GROUP_VALUE);
    builder.AddButton("Set to Default", 0, QRect(7, 176, 60, 14), IDC_SET_DEFAULT);
    builder.AddButton("Done", BS_DEFPUSHBUTTON, QRect(260, 176, 50, 14), 1);
    builder.AddButton("Cancel", 0, QRect(315, 176, 50, 14), 2);
    return RunBuiltDialog(builder, m_dialog, [this](QDialog& dialog) {
        OnInitDialog();
        QObject::connect(m_list, &VyxListControl::clicked, &dialog, [this](const QModelIndex& index) { OnParameterClick(index.row()); });
        QObject::connect(DialogItem<QPushButton>(dialog, IDC_SET), &QPushButton::clicked, &dialog, [this] { OnSet(); });
        QObject::connect(DialogItem<QPushButton>(dialog, IDC_SET_DEFAULT), &QPushButton::clicked, &dialog, [this] { OnSetDefault(); });
        QObject::connect(DialogItem<QPushButton>(dialog, IDC_BROWSE_FILE), &QPushButton::clicked, &dialog, [this] { OnBrowse(); });
        ConnectDialogButtons(dialog, [this] {
            OnOK();
            return true;
        });
    }, m_list);
}

void CTermPropWizardModuleProperties::OnInitDialog()
{
    m_images = ModuleParameterImages();
    m_list->SetReportView(true);
    m_list->SetImageList(&m_images);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->InsertColumn(0, "Parameter", LVCFMT_LEFT, 230);
    m_list->InsertColumn(1, "Value", LVCFMT_LEFT, 120);
    for (size_t i = 0; i < m_module.Properties.size(); ++i) {
        const CModuleProperty& parameter = m_module.Properties[i];
        // The parameter's own group flag wins: image 1 for a group value, then 2 for any other
        // parameter of an inherited module, and 0 for a value set here.
        const int image = parameter.FromGroup ? 1 : m_bInherited ? 2 : 0;
        // The index is stored with the row because the handlers find the parameter through the
        // item data, not through the row number.
        const int item = m_list->InsertDataImageItem(int(i), parameter.Description, intptr_t(i), image);
        m_list->SetItemText(item, 1, parameter.Value);
    }
    ResetEditor();
    DialogItem<QPushButton>(*m_dialog, IDC_SET)->setEnabled(false);
    DialogItem<QWidget>(*m_dialog, IDC_USE_GROUP_VALUE)->hide();
}

// Closes the editor: fields cleared, value field visible but disabled, extra controls hidden. It
// leaves m_row alone, so Set to Default still acts on the last clicked row afterwards.
void CTermPropWizardModuleProperties::ResetEditor()
{
    DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_NAME)->clear();
    auto* value = DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE);
    value->clear();
    value->setEnabled(false);
    value->show();
    DialogItem<QPushButton>(*m_dialog, IDC_SET)->setEnabled(false);
    for (int id : {IDC_USE_GROUP_VALUE, IDC_BROWSE_FILE, IDC_PARAMETER_CHOICE}) DialogItem<QWidget>(*m_dialog, id)->hide();
}

bool CTermPropWizardModuleProperties::IsListType(int parameter) const
{
    const std::string& type = m_module.Properties[size_t(parameter)].Type;
    return type == "LIST" || IsCapabilityType(type);
}

void CTermPropWizardModuleProperties::OnParameterClick(int row)
{
    // An invalid model index has row -1 and stops here, before m_row changes.
    if (row < 0 || row >= m_list->GetItemCount()) return;
    m_row = row;
    // Must come before the fields are filled, since it clears them and hides the combo box or
    // Browse button of the previous parameter.
    ResetEditor();
    const int parameter = int(m_list->GetItemData(row));
    const CModuleProperty& entry = m_module.Properties[size_t(parameter)];
    DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_NAME)->setText(ToQ(entry.Description));
    // Read from the list rather than from the entry, so a value set earlier in this dialog shows
    // although it is not yet written back.
    DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE)->setText(ToQ(m_list->GetItemText(row, 1)));
    DialogItem<QPushButton>(*m_dialog, IDC_SET)->setEnabled(true);
    DialogItem<QCheckBox>(*m_dialog, IDC_USE_GROUP_VALUE)->setChecked(entry.FromGroup);
    // For an inherited module the value field stays disabled, as ResetEditor left it.
    if (!m_bInherited) PrepareValueEditor(parameter);
}

// Opens the editor that suits the type: the text field with Browse for "FILE", a combo box filled
// from the server for list types, and the plain text field otherwise. It expects the value field
// to hold the current value already.
void CTermPropWizardModuleProperties::PrepareValueEditor(int parameter)
{
    const CModuleProperty& entry = m_module.Properties[size_t(parameter)];
    auto* combo = DialogItem<QComboBox>(*m_dialog, IDC_PARAMETER_CHOICE);
    auto* value = DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE);
    combo->clear();
    if (entry.Type == "FILE") {
        value->setEnabled(true);
        DialogItem<QWidget>(*m_dialog, IDC_BROWSE_FILE)->show();
        return;
    }
    if (!IsListType(parameter)) {
        value->setEnabled(true);
        return;
    }
    CComSqlQuery query;
    if (entry.Type == "LIST") {
        query.SetTable("ModulePropLists", CConstructSql::StatementSelect);
        query.AddColumn("PropertyValue");
        query.AddWhereString("ModId", m_strModId, "=", "AND", true);
        query.AddWhereString("PropertyName", entry.Name, "=", "AND", true);
    } else {
        query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
        // Several capability rows can carry the same V1, and each value should be offered once.
        query.SetDistinct(true);
        query.AddColumn("V1");
        query.AddWhereString("Attribute", entry.Type, "=", "AND", true);
        const std::string model = m_pConfig ? m_pConfig->GetModel() : "";
        // A group is not tied to one model, so it is offered the values of all models.
        if (model != "GROUP") query.AddWhereString("Model", model, "=", "AND", true);
    }
    CDataTable rows;
    if (m_pConfig && m_pConfig->GetServer()) m_pConfig->GetServer()->Query(query, rows);
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) combo->addItem(ToQ(rows.GetStringAt(row, 0)));
    value->hide();
    combo->show();
    // Finds the first choice that begins with the current value. With "1200" and "9600" in the
    // list, "96" selects row 1, while "300" matches nothing and falls back to row 0. An empty list
    // gets -1, which OnSet takes as no value.
    const int found = combo->findText(value->text(), Qt::MatchStartsWith);
    combo->setCurrentIndex(found >= 0 ? found : combo->count() > 0 ? 0 : -1);
}

void CTermPropWizardModuleProperties::SetRowValue(int row, const std::string& value)
{
    const CModuleProperty& entry = m_module.Properties[size_t(m_list->GetItemData(row))];
    // Rows with a group value are skipped here, so OnSet and OnSetDefault can pass a row without
    // testing it first.
    if (entry.FromGroup) return;
    m_list->SetItemText(row, 1, value);
    m_list->SetItemImage(row, 0, m_bInherited ? 2 : 0);
}

void CTermPropWizardModuleProperties::OnSet()
{
    if (m_row < 0) return;
    const int parameter = int(m_list->GetItemData(m_row));
    auto* combo = DialogItem<QComboBox>(*m_dialog, IDC_PARAMETER_CHOICE);
    auto* value = DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE);
    // An inherited module never had its combo box prepared, so even for a list type the text field
    // holds the value.
    const bool list = !m_bInherited && IsListType(parameter);
    // A list without entries offers no value to set.
    if (!list || combo->currentIndex() >= 0) {
        const std::string text = FromQ(list ? combo->currentText() : value->text());
        value->setText(ToQ(text));
        SetRowValue(m_row, text);
    }
    // Also disables Set, which tells OnOK that no edit is pending.
    ResetEditor();
}

// Restores one parameter once a row has been clicked, and all rows before that. The defaults go to
// the rows like typed values and reach the module with OnOK.
void CTermPropWizardModuleProperties::OnSetDefault()
{
    CComSqlQuery query;
    query.SetTable("ModuleProperties", CConstructSql::StatementSelect);
    query.AddColumn("PropertyName");
    query.AddColumn("DefaultValue");
    query.AddWhereString("ModId", m_strModId, "=", "AND", true);
    const int parameter = m_row >= 0 ? int(m_list->GetItemData(m_row)) : -1;
    if (parameter >= 0) query.AddWhereString("PropertyName", m_module.Properties[size_t(parameter)].Name, "=", "AND", true);
    CDataTable defaults;
    if (m_pConfig && m_pConfig->GetServer()) m_pConfig->GetServer()->Query(query, defaults);
    // Without any default, which includes having no server, the rows keep their values.
    if (defaults.GetRowCount() == 0) return;
    if (parameter < 0) {
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            const CModuleProperty& entry = m_module.Properties[size_t(m_list->GetItemData(row))];
            const int64_t found = defaults.FindRowString("PropertyName", entry.Name);
            // A parameter whose name has no default row keeps its value.
            if (found >= 0) SetRowValue(row, defaults.GetString(found, "DefaultValue"));
        }
        return;
    }
    // The query was narrowed to this parameter's name, so the first row is the one wanted.
    const std::string value = defaults.GetString(0, "DefaultValue");
    DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE)->setText(ToQ(value));
    SetRowValue(m_row, value);
    if (IsListType(parameter)) {
        auto* combo = DialogItem<QComboBox>(*m_dialog, IDC_PARAMETER_CHOICE);
        // The combo box has to follow the row, because OnSet reads it for list types and OnOK runs
        // OnSet while Set is enabled. MatchFixedString compares the whole text without regard to
        // case.
        const int found = combo->findText(ToQ(value), Qt::MatchFixedString);
        if (found >= 0) combo->setCurrentIndex(found);
    }
}

void CTermPropWizardModuleProperties::OnBrowse()
{
    FileList files(m_pConfig ? m_pConfig->GetServer() : nullptr, m_dialog);
    const std::string name = files.GetFile();
    // An empty name means no file was chosen, and the value stays as it was.
    if (name.empty()) return;
    DialogItem<QLineEdit>(*m_dialog, IDC_PARAMETER_VALUE)->setText(ToQ(name));
    // A chosen file goes into the row at once, without a press of Set.
    OnSet();
}

void CTermPropWizardModuleProperties::OnOK()
{
    auto* set = DialogItem<QPushButton>(*m_dialog, IDC_SET);
    // Set is enabled while a parameter is open in the editor, so a value typed but not yet set is
    // taken over too.
    if (set->isEnabled()) OnSet();
    set->setEnabled(false);
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        CModuleProperty& entry = m_module.Properties[size_t(m_list->GetItemData(row))];
        const std::string value = m_list->GetItemText(row, 1);
        // Compares the final text with the original: "9600" changed to "1200" and back to "9600"
        // is not marked as changed.
        if (value == entry.Value) continue;
        entry.Value = value;
        entry.FromGroup = false;
        entry.Changed = true;
    }
}
