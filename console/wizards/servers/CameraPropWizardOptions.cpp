/*
 * Shows one entry for every option of the camera's model and writes the edited values back as
 * attributes of the property table. OnSetActive rebuilds the list from the model options and notes
 * each option's list entry in m_entries, under the option's row number. Store walks the same rows
 * and uses m_entries to find the control for each, so the two must agree on row order. The check
 * box decides whether options are kept at all.
 */
#include "CameraPropWizardOptions.h"

#include "CameraPropertyTable.h"
#include "DlgTemplateBuilder.h"
#include "ListBoxEx.h"
#include "ListBoxExItem.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "StoredValues.h"
#include "StringEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// A missing column reads as empty. An option without a kind therefore ends up as a plain edit
// field in OnSetActive.
std::string Cell(const CDataTable& table, int64_t row, const char* column)
{
    return table.FindColumn(column) ? table.GetString(row, column) : std::string();
}

} // namespace

CCameraPropWizardOptions::CCameraPropWizardOptions(int headerTitle, int headerSubTitle)
    : CCameraPropWizardPage(IDD_CAMERA_OPTIONS, headerTitle, headerSubTitle)
{
}

void CCameraPropWizardOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddButton("Include Camera Options", BS_AUTOCHECKBOX, QRect(7, 3, 200, 10), IDC_CAMERA_INCLUDE_OPTIONS);
    builder.AddControl<CListBoxEx>(QRect(7, 16, 303, 110), IDC_CAMERA_OPTION_LIST);
    builder.AddStatic("", 0, QRect(7, 130, 303, 9), IDC_CAMERA_STATUS);
}

void CCameraPropWizardOptions::OnInitDialog()
{
    auto* list = Item<CListBoxEx>(IDC_CAMERA_OPTION_LIST);
    list->SetListFont(GetWindow()->font());
    // The clicked signal comes from the user and not from setChecked, which is why OnSetActive
    // sets the list's enabled state itself.
    Handle(Item<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS), &QCheckBox::clicked, [this, list] {
        list->setEnabled(Item<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS)->isChecked());
    });
}

void CCameraPropWizardOptions::OnSetActive()
{
    auto* include = Item<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS);
    include->setChecked(Table->GetValue("IncludeOptions") == "YES");
    auto* list = Item<CListBoxEx>(IDC_CAMERA_OPTION_LIST);
    list->clear();
    // Cleared together with the list, since the old entry numbers mean nothing once the list is
    // rebuilt.
    m_entries.clear();
    const CDataTable& options = Table->GetModelOptions();
    const QFontMetrics metrics(list->fontMetrics());
    int widest = 0;
    const QRect control(0, 0, 150, 120);
    for (int64_t row = 0; row < options.GetRowCount(); ++row) {
        const std::string kind = Cell(options, row, "V3");
        const std::string label = Cell(options, row, "V1");
        const std::string attribute = Cell(options, row, "Attribute");
        // An attribute the table lacks is shown with an empty value, and Store later passes over
        // it.
        const std::string value = Table->FindAttribute(attribute) >= 0 ? Table->GetValue(attribute) : std::string();
        widest = std::max(widest, metrics.horizontalAdvance(ToQ(label)));
        int entry = -1;
        // The choices come from V4, and the stored value only decides which of them is selected.
        if (kind == "LIST") {
            entry = list->AddList(label, control);
            auto* combo = static_cast<QComboBox*>(list->GetControl(entry));
            const std::vector<std::string> items = SplitListItems(Cell(options, row, "V4"));
            for (const std::string& item : items) combo->addItem(ToQ(item));
            combo->setCurrentIndex(FindListItem(items, value));
        } else if (kind == "YESNO") {
            entry = list->AddList(label, control);
            auto* combo = static_cast<QComboBox*>(list->GetControl(entry));
            combo->addItem("YES");
            combo->addItem("NO");
            combo->setCurrentIndex(
                FindYesNoItem(value, Cell(options, row, "V4"), Cell(options, row, "V5"), Cell(options, row, "V6")));
        } else if (kind == "IP") {
            // Gets a caption without a control. The entry stays -1, which tells Store to leave the
            // attribute alone.
            list->AddString(label);
        } else {
            entry = list->AddEdit(label, QRect(0, 0, 150, 20));
            auto* edit = static_cast<QLineEdit*>(list->GetControl(entry));
            // Typing is limited to digits, so no sign or decimal point; an empty field is allowed.
            // The edit is the validator's parent and deletes it.
            if (kind == "INT")
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            edit->setText(ToQ(value));
        }
        // Pushed for every row, even with -1, so that the index in m_entries stays equal to the
        // option's row.
        m_entries.push_back(entry);
    }
    // The captions start kCaptionLeft into the row; the controls follow 10 pixels after the widest.
    list->SetCaptionWidth(kCaptionLeft + widest + 10);
    list->setEnabled(include->isChecked());
    UpdateButtons();
}

// This is the last page, so there is no next one to offer.
void CCameraPropWizardOptions::UpdateButtons() { SetButtons(true, false, true, IDC_CAMERA_STATUS); }

void CCameraPropWizardOptions::Store()
{
    const CDataTable& options = Table->GetModelOptions();
    auto* list = Item<CListBoxEx>(IDC_CAMERA_OPTION_LIST);
    if (!Item<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS)->isChecked()) {
        Table->SetValue("IncludeOptions", "NO");
        // Rows to drop are collected first and removed in one call, so row numbers stay valid
        // during the scan. The break keeps a row from being added twice when two options match it.
        CTableRowArray removed;
        for (int64_t row = 0; row < Table->GetRowCount(); ++row)
            for (int64_t option = 0; option < options.GetRowCount(); ++option)
                if (EqualNoCase(Table->GetString(row, Table->AttributeColumn), Cell(options, option, "Attribute"))) {
                    removed.Add(row);
                    break;
                }
        Table->RemoveRowList(removed);
        return;
    }
    Table->SetValue("IncludeOptions", "YES");
    // The second bound covers model options that hold more rows than the list had when it was
    // built.
    for (int64_t row = 0; row < options.GetRowCount() && row < int64_t(m_entries.size()); ++row) {
        const std::string attribute = Cell(options, row, "Attribute");
        if (m_entries[size_t(row)] < 0 || Table->FindAttribute(attribute) < 0) continue;
        QWidget* control = list->GetControl(m_entries[size_t(row)]);
        std::string text;
        // The control's class tells how to read it: combos serve LIST and YESNO, edits the other
        // kinds.
        if (auto* combo = qobject_cast<QComboBox*>(control))
            text = FromQ(combo->currentText());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            text = FromQ(edit->text());
        // The combo shows YES or NO, but the camera's own wording is stored: YesNoValue derives it
        // from the choice and V4 to V6.
        if (Cell(options, row, "V3") == "YESNO")
            text = YesNoValue(text, Cell(options, row, "V4"), Cell(options, row, "V5"), Cell(options, row, "V6"));
        Table->SetValue(attribute, text);
    }
}
