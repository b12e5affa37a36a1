/*
 * Extends the schedule dialog with a template list and an output file for system events.
 * BuildExtra adds the controls, and UpdateControls shows those the selected type asks for and
 * refills the list. The base OnInitDialog already calls this UpdateControls, so it must cope with
 * controls not yet filled from Event. StoreSchedule lets the base write the timetable first and
 * then adds the template and file choices.
 */
#include "TimeScheduleSystem.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ScheduleIds.h"
#include "ScheduledSystemEventData.h"
#include "StringEx.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

template <class T>
T& Item(const QDialog& dialog, int id)
{
    return *DialogItem<T>(dialog, id);
}

} // namespace

// From y 156 the template group takes 35 units, the output group starts at 191, and the returned
// 243 places the buttons within the height of 264.
int CTimeScheduleSystem::BuildExtra(CDlgTemplateBuilder& builder, int y)
{
    builder.AddGroupBox("Report Template File", 0, QRect(7, y, 246, 30), IDC_TEMPLATE_GROUP);
    builder.AddComboBox(0, QRect(14, y + 11, 232, 14), IDC_TEMPLATE);
    y += 35;
    builder.AddGroupBox("Report Output File", 0, QRect(7, y, 246, 46), IDC_OUTPUT_GROUP);
    AddEdit(builder, QRect(14, y + 11, 176, 14), IDC_OUTPUT_FILE);
    builder.AddButton("Browse", 0, QRect(196, y + 11, 50, 14), IDC_BROWSE);
    builder.AddItem(kButtonClass, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE, QRect(14, y + 29, 120, 10), IDC_AUTO_FILENAME,
                    0, "Auto Generate Filename");
    return y + 52;
}

// Null when no type is selected or the selected one is no system event; callers then hide the
// extra controls.
CScheduledSystemEventData* CTimeScheduleSystem::SelectedSystemType() const
{
    return dynamic_cast<CScheduledSystemEventData*>(GetSelectedEventType());
}

void CTimeScheduleSystem::OnInitDialog()
{
    CTimeSchedule::OnInitDialog();
    QDialog& dialog = *m_dialog;
    UpdateControls();
    // An event of another class has no output file and is treated like one with an empty name.
    const auto* event = dynamic_cast<const CScheduledSystemEventData*>(Event);
    const std::string output = event ? event->OutputFile : std::string();
    Item<QLineEdit>(dialog, IDC_OUTPUT_FILE).setText(ToQ(output));
    auto& autoName = Item<QCheckBox>(dialog, IDC_AUTO_FILENAME);
    // An empty name stands for an automatic one, both here and in StoreSchedule.
    autoName.setChecked(output.empty());
    // setChecked does not send clicked, so the first state has to be applied by hand.
    EnableOutput(output.empty());
    QObject::connect(&autoName, &QCheckBox::clicked, &dialog, [this](bool checked) { EnableOutput(checked); });
    QObject::connect(&Item<QPushButton>(dialog, IDC_BROWSE), &QPushButton::clicked, &dialog, [&dialog] {
        // Without a chosen path the edit keeps its text.
        if (const auto path = UserPrompts().ChooseFile(true, "", "", ""))
            Item<QLineEdit>(dialog, IDC_OUTPUT_FILE).setText(ToQ(*path));
    });
}

// The typed name stays in the disabled edit and can be used again once the box is unticked.
void CTimeScheduleSystem::EnableOutput(bool autoName)
{
    Item<QLineEdit>(*m_dialog, IDC_OUTPUT_FILE).setEnabled(!autoName);
    Item<QPushButton>(*m_dialog, IDC_BROWSE).setEnabled(!autoName);
}

void CTimeScheduleSystem::UpdateControls()
{
    CTimeSchedule::UpdateControls();
    QDialog& dialog = *m_dialog;
    const CScheduledSystemEventData* type = SelectedSystemType();
    const bool output = type && type->HasOutputFile;
    auto& outputGroup = Item<QGroupBox>(dialog, IDC_OUTPUT_GROUP);
    outputGroup.setVisible(output);
    if (output) outputGroup.setTitle(ToQ(type->OutputCaption));
    Item<QLineEdit>(dialog, IDC_OUTPUT_FILE).setVisible(output);
    Item<QPushButton>(dialog, IDC_BROWSE).setVisible(output && type->HasBrowse);
    Item<QCheckBox>(dialog, IDC_AUTO_FILENAME).setVisible(true);
    const bool items = type && type->HasItemList;
    Item<QGroupBox>(dialog, IDC_TEMPLATE_GROUP).setVisible(items);
    auto& list = Item<QComboBox>(dialog, IDC_TEMPLATE);
    list.setVisible(items);
    if (!items) return;
    // This runs on each change of type or kind, so old rows must go first or they would pile up.
    list.clear();
    const auto* event = dynamic_cast<const CScheduledSystemEventData*>(Event);
    const std::string chosen = event ? event->SelectedItem : std::string();
    int selected = -1;
    for (int64_t row = 0; row < type->Items.GetRowCount(); ++row) {
        // Skipped rows make list positions differ from table rows, so each entry carries its row
        // number. If only row 0 is skipped, row 1 becomes entry 0 with data 1.
        if (type->Items.GetString(row, "Type") != "system") continue;
        list.addItem(ToQ(type->Items.GetString(row, type->ItemTextColumn)), qlonglong(row));
        // Case is ignored, and of several equal values the last one wins.
        if (EqualNoCase(type->Items.GetString(row, type->ItemValueColumn), chosen)) selected = list.count() - 1;
    }
    // With no match the first entry is selected; an empty list gets -1.
    list.setCurrentIndex(selected >= 0 ? selected : (list.count() ? 0 : -1));
}

int CTimeScheduleSystem::StoreSchedule(CScheduledEventData& event)
{
    // The result is kept and returned at the end: the fields below are stored even after a failed
    // check, but OnOK closes the dialog only on 0.
    const int result = CTimeSchedule::StoreSchedule(event);
    auto* system = dynamic_cast<CScheduledSystemEventData*>(&event);
    if (!system) return result;
    QDialog& dialog = *m_dialog;
    const auto& list = Item<QComboBox>(dialog, IDC_TEMPLATE);
    // With nothing selected, SelectedItem keeps the value it has.
    if (list.currentIndex() >= 0) {
        const int64_t row = list.currentData().toLongLong();
        // The row number comes from the list, so it is checked against the event's own table
        // before use.
        system->SelectedItem = system->ItemValueColumn.empty() || row >= system->Items.GetRowCount()
                                   ? std::string()
                                   : system->Items.GetString(row, system->ItemValueColumn);
    }
    system->OutputFile = Item<QCheckBox>(dialog, IDC_AUTO_FILENAME).isChecked()
                             ? std::string()
                             : FromQ(Item<QLineEdit>(dialog, IDC_OUTPUT_FILE).text());
    return result;
}
