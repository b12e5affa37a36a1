/*
 * Lays out, fills and reads back the dialog that edits when one scheduled event runs. DoModal
 * builds the controls, lets OnInitDialog fill them from Event, and runs the dialog; Event and
 * Templates must be set before that. Each change of kind or type goes through UpdateControls,
 * which shows the controls that fit. OK goes to OnOK, which copies the chosen template into Event
 * and then has StoreSchedule read the controls. The methods that read controls need m_dialog, so
 * they work only while DoModal runs.
 */
#include "TimeSchedule.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ScheduleIds.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <ctime>

namespace {

// Indexed by day box, Monday first; box n has the id IDC_MONDAY + n.
constexpr const char* kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// The radio buttons by repeat kind 0 to 4.
constexpr int kKindButtons[] = {IDC_ONCE_ONLY, IDC_WEEKLY, IDC_MONTHLY, IDC_YEARLY, IDC_TIME_INTERVAL};

// The day box's bit: Monday is bit 1, Sunday bit 0.
int DayBit(int box) { return 1 << ((box + 1) % 7); }

// The pointer is used unchecked, so the dialog must hold a control of type T under this id.
template <class T>
T& Item(const QDialog& dialog, int id)
{
    return *DialogItem<T>(dialog, id);
}

// The number of a digits-only edit; empty counts as 0, a value past 32 bits as -1.
int64_t Digits(const QLineEdit& edit)
{
    bool ok = false;
    const qlonglong value = edit.text().isEmpty() ? 0 : edit.text().toLongLong(&ok);
    // A text too long even for 64 bits leaves ok false and so gives -1 as well; 2147483647 is the
    // largest value returned.
    return edit.text().isEmpty() ? 0 : (ok && value <= INT32_MAX ? value : -1);
}

// The day is taken in local time, matching the local midnight StoreSchedule writes. A failed
// conversion gives 0, which StoreSchedule later clamps to 1.
int DayOfMonth(int64_t seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    return localtime_r(&time, &local) ? local.tm_mday : 0;
}

} // namespace

CTimeSchedule::~CTimeSchedule() = default;

// BuildExtra and OnInitDialog are the hooks a derived dialog uses to add and fill its own
// controls. The return value is whatever RunDialog gives, IDOK when OnOK closed the dialog.
int CTimeSchedule::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, DialogId, QRect(0, 0, 260, DialogHeight), "Schedule", m_parent);
    builder.AddGroupBox("Event Type", 0, QRect(7, 5, 246, 30), IDC_EVENT_TYPE_GROUP);
    builder.AddComboBox(0, QRect(14, 16, 232, 14), IDC_EVENT_TYPE);
    builder.AddGroupBox("Repeat Interval", 0, QRect(7, 40, 80, 88), IDC_REPEAT_GROUP);
    const std::pair<const char*, int> radios[] = {{"Once Only", IDC_ONCE_ONLY},
                                                  {"Time Interval", IDC_TIME_INTERVAL},
                                                  {"Weekly / Daily", IDC_WEEKLY},
                                                  {"Monthly", IDC_MONTHLY},
                                                  {"Yearly", IDC_YEARLY}};
    int y = 52;
    // The rows run from y 52 to 112 in steps of 15. Their order is not that of the repeat kinds;
    // kKindButtons gives the kind for each id.
    for (const auto& [text, id] : radios) {
        builder.AddItem(kButtonClass, BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE, QRect(14, y, 68, 10), id, 0, text);
        y += 15;
    }
    // The groups of the kinds share one place.
    const QRect area(93, 40, 160, 88);
    builder.AddGroupBox("Weekly Schedule", 0, area, IDC_WEEKLY_GROUP);
    // Four boxes go in the first column and three in the second: Friday (4) sits at x 175, y 52,
    // and Sunday (6) at x 175, y 80, which leaves y 108 free for the button.
    for (int day = 0; day < 7; ++day)
        builder.AddItem(kButtonClass, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE,
                        QRect(100 + (day / 4) * 75, 52 + (day % 4) * 14, 70, 10), IDC_MONDAY + day, 0, kDayNames[day]);
    builder.AddButton("Every Day", 0, QRect(175, 108, 70, 14), IDC_EVERY_DAY);
    builder.AddGroupBox("Specific Date", 0, area, IDC_DATE_GROUP);
    builder.AddControl<QDateTimeEdit>(QRect(100, 56, 80, 14), IDC_DATE);
    AddEdit(builder, QRect(100, 56, 30, 14), IDC_DAY_OF_MONTH);
    builder.AddControl<QSpinBox>(QRect(131, 56, 12, 14), IDC_DAY_OF_MONTH_SPIN);
    builder.AddGroupBox("Time Interval", 0, area, IDC_INTERVAL_GROUP);
    // The id -1 is shared with the "Minutes" label; UpdateControls finds both by it.
    builder.AddStatic("Hours", 0, QRect(100, 58, 25, 8), -1);
    AddEdit(builder, QRect(126, 56, 30, 14), IDC_INTERVAL_HOURS);
    builder.AddStatic("Minutes", 0, QRect(165, 58, 30, 8), -1);
    AddEdit(builder, QRect(196, 56, 30, 14), IDC_INTERVAL_MINUTES);
    builder.AddStatic("Time", 0, QRect(7, 137, 30, 8), IDC_TIME_LABEL);
    builder.AddControl<QDateTimeEdit>(QRect(40, 135, 70, 14), IDC_TIME);
    // The base adds nothing and returns 156, so the buttons follow the time row directly.
    y = BuildExtra(builder, 156);
    AddOkCancel(builder, 149, y);
    m_dialog = builder.Take();
    ConnectDialogButtons(*m_dialog);
    // OK runs its own checks and closes only when the schedule was stored.
    QPushButton& ok = Item<QPushButton>(*m_dialog, IDOK);
    // Drops whatever was connected to OK before, so that a click reaches OnOK alone and a failed
    // check can keep the dialog open.
    ok.disconnect();
    QObject::connect(&ok, &QPushButton::clicked, m_dialog.get(), [this] { OnOK(); });
    OnInitDialog();
    const int result = UserPrompts().RunDialog(*m_dialog);
    m_dialog.reset();
    return result;
}

int CTimeSchedule::BuildExtra(CDlgTemplateBuilder&, int y) { return y; }

void CTimeSchedule::OnInitDialog()
{
    QDialog& dialog = *m_dialog;
    auto& types = Item<QComboBox>(dialog, IDC_EVENT_TYPE);
    // The index into Templates travels as item data, because the sort below changes the row order.
    for (size_t i = 0; i < Templates.size(); ++i) types.addItem(ToQ(Templates[i]->DisplayName), qlonglong(i));
    types.model()->sort(0);
    // A type missing from Templates gives -1, so nothing is selected and OK does nothing until the
    // user picks one.
    types.setCurrentIndex(types.findText(ToQ(Event->DisplayName), Qt::MatchExactly));
    auto& date = Item<QDateTimeEdit>(dialog, IDC_DATE);
    date.setDisplayFormat("MM/dd/yyyy");
    date.setCalendarPopup(false);
    auto& time = Item<QDateTimeEdit>(dialog, IDC_TIME);
    time.setDisplayFormat("h:mm AP");
    // A kind the editor does not know opens as a new event's, so that one option is always ticked
    // and OK never stores a kind of none.
    const int kind = Event->Repeating >= 0 && Event->Repeating <= 4 ? Event->Repeating : 1;
    Item<QRadioButton>(dialog, kKindButtons[kind]).setChecked(true);
    // With Days 3, box 0 (Monday, bit value 2) and box 6 (Sunday, bit value 1) are ticked.
    for (int day = 0; day < 7; ++day) Item<QCheckBox>(dialog, IDC_MONDAY + day).setChecked(Event->Days & DayBit(day));
    date.setDateTime(QDateTime::fromSecsSinceEpoch(Event->Date));
    time.setDateTime(QDateTime::fromSecsSinceEpoch(Event->EventTime));
    auto& dayOfMonth = Item<QLineEdit>(dialog, IDC_DAY_OF_MONTH);
    for (int id : {IDC_DAY_OF_MONTH, IDC_INTERVAL_HOURS, IDC_INTERVAL_MINUTES}) AcceptDigitsOnly(Item<QLineEdit>(dialog, id));
    auto& spin = Item<QSpinBox>(dialog, IDC_DAY_OF_MONTH_SPIN);
    spin.setRange(1, 31);
    spin.setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Set before the handler below is connected, so the stored day is shown as it is.
    dayOfMonth.setText(QString::number(DayOfMonth(Event->Date)));
    // The day stays within 1 to 31 as it is typed; the spin follows the edit.
    QObject::connect(&dayOfMonth, &QLineEdit::textChanged, &dialog, [&dayOfMonth, &spin](const QString& text) {
        // Text that is no number counts as 0, so an emptied edit turns into 1, while 32 turns into
        // 31. The corrected text runs this handler again, and that run moves the spin.
        const int value = text.toInt();
        if (text.size() > 2 || value > 31) dayOfMonth.setText("31");
        else if (value <= 0) dayOfMonth.setText("1");
        else spin.setValue(value);
    });
    // The two handlers call each other, but neither control signals when its value stays the same,
    // so the exchange ends.
    QObject::connect(&spin, &QSpinBox::valueChanged, &dialog,
                     [&dayOfMonth](int value) { dayOfMonth.setText(QString::number(value)); });
    // The interval is held in minutes: 135 shows as 2 hours and 15 minutes.
    Item<QLineEdit>(dialog, IDC_INTERVAL_HOURS).setText(QString::number(Event->Interval / 60));
    Item<QLineEdit>(dialog, IDC_INTERVAL_MINUTES).setText(QString::number(Event->Interval % 60));
    // Only a user's click sends this signal, not setChecked, hence the direct UpdateControls call
    // at the end.
    for (int id : kKindButtons)
        QObject::connect(&Item<QRadioButton>(dialog, id), &QRadioButton::clicked, &dialog, [this] { UpdateControls(); });
    QObject::connect(&types, &QComboBox::currentIndexChanged, &dialog, [this] { UpdateControls(); });
    QObject::connect(&Item<QPushButton>(dialog, IDC_EVERY_DAY), &QPushButton::clicked, &dialog, [&dialog] {
        for (int day = 0; day < 7; ++day) Item<QCheckBox>(dialog, IDC_MONDAY + day).setChecked(true);
    });
    UpdateControls();
}

// The result is an index into kKindButtons, the same number that Repeating stores, or -1 when no
// button is ticked.
int CTimeSchedule::CheckedKind() const
{
    for (int kind = 0; kind < 5; ++kind)
        if (Item<QRadioButton>(*m_dialog, kKindButtons[kind]).isChecked()) return kind;
    return -1;
}

// The groups overlap, so the kind must leave just one of them visible. Kinds 0 and 3 use the date
// edit, 2 the day edit with its spin, 1 the day boxes and 4 the interval edits, which also hide
// the time.
void CTimeSchedule::UpdateControls()
{
    QDialog& dialog = *m_dialog;
    const int kind = CheckedKind();
    const bool weekly = kind == 1;
    const bool monthly = kind == 2;
    const bool dated = kind == 0 || kind == 3;
    const bool interval = kind == 4;
    auto& dateGroup = Item<QGroupBox>(dialog, IDC_DATE_GROUP);
    dateGroup.setVisible(monthly || dated);
    dateGroup.setTitle(monthly ? "Select Day of Month" : "Select Date");
    auto& date = Item<QDateTimeEdit>(dialog, IDC_DATE);
    date.setVisible(dated);
    // The format changes only what is shown; StoreSchedule still takes a full date, year included,
    // from this edit.
    date.setDisplayFormat(kind == 3 ? "MM/dd" : monthly ? "dd" : "MM/dd/yyyy");
    Item<QLineEdit>(dialog, IDC_DAY_OF_MONTH).setVisible(monthly);
    Item<QSpinBox>(dialog, IDC_DAY_OF_MONTH_SPIN).setVisible(monthly);
    Item<QGroupBox>(dialog, IDC_WEEKLY_GROUP).setVisible(weekly);
    for (int day = 0; day < 7; ++day) Item<QCheckBox>(dialog, IDC_MONDAY + day).setVisible(weekly);
    Item<QPushButton>(dialog, IDC_EVERY_DAY).setVisible(weekly);
    Item<QGroupBox>(dialog, IDC_INTERVAL_GROUP).setVisible(interval);
    for (int id : {IDC_INTERVAL_HOURS, IDC_INTERVAL_MINUTES}) Item<QLineEdit>(dialog, id).setVisible(interval);
    // This reaches each label named -1, so a derived dialog that adds one in BuildExtra would see
    // it shown and hidden with the interval.
    for (auto* label : dialog.findChildren<QLabel*>(QString::number(-1))) label->setVisible(interval);
    Item<QDateTimeEdit>(dialog, IDC_TIME).setVisible(!interval);
    Item<QLabel>(dialog, IDC_TIME_LABEL).setVisible(!interval);
}

// Returns the entry of Templates itself, not a copy, or null when no type is selected.
CScheduledEventData* CTimeSchedule::GetSelectedEventType() const
{
    const auto& types = Item<QComboBox>(*m_dialog, IDC_EVENT_TYPE);
    if (types.currentIndex() < 0) return nullptr;
    const qlonglong index = types.currentData().toLongLong();
    return index >= 0 && index < qlonglong(Templates.size()) ? Templates[size_t(index)] : nullptr;
}

void CTimeSchedule::OnOK()
{
    CScheduledEventData* chosen = GetSelectedEventType();
    if (!chosen) return;
    // The object's identity is saved here because CopyFrom takes the template's values; it is put
    // back right after.
    const std::string objectType = Event->ObjectType;
    const int64_t objectId = Event->ObjectId;
    const int nodeKind = Event->NodeKind;
    Event->CopyFrom(*chosen);
    Event->ObjectType = objectType;
    Event->ObjectId = objectId;
    Event->NodeKind = nodeKind;
    // Runs after CopyFrom, so the timetable on screen replaces what the template brought along. On
    // -1 the dialog stays open for another try.
    if (StoreSchedule(*Event) == 0) m_dialog->done(IDOK);
}

int CTimeSchedule::StoreSchedule(CScheduledEventData& event)
{
    QDialog& dialog = *m_dialog;
    const int kind = CheckedKind();
    event.Repeating = kind;
    if (kind == 1) {
        event.Date = 0;
        event.Days = 0;
        // Monday and Sunday ticked give 2 + 1 = 3.
        for (int day = 0; day < 7; ++day)
            if (Item<QCheckBox>(dialog, IDC_MONDAY + day).isChecked()) event.Days |= uint8_t(DayBit(day));
        if (event.Days == 0) {
            UserPrompts().MessageBox("Must select at least one day", "No days selected", MB_OK | MB_ICONWARNING);
            return -1;
        }
    } else if (kind == 4) {
        const int64_t hours = Digits(Item<QLineEdit>(dialog, IDC_INTERVAL_HOURS));
        const int64_t minutes = Digits(Item<QLineEdit>(dialog, IDC_INTERVAL_MINUTES));
        // Both parts fit 32 bits, so the 64-bit sum cannot overflow. They are still tested one by
        // one below: hours of -1 with 100 minutes would add up to 40 and pass as valid.
        const int64_t total = hours * 60 + minutes;
        // A sum of 0, or one past 32 bits, is no interval.
        if (hours < 0 || minutes < 0 || total <= 0 || total > INT32_MAX) {
            UserPrompts().MessageBox("Interval must be greater the 0", "Invalid Interval", MB_OK | MB_ICONWARNING);
            return -1;
        }
        event.Interval = int32_t(total);
    } else if (kind == 2) {
        const int day = Item<QLineEdit>(dialog, IDC_DAY_OF_MONTH).text().toInt();
        // January has 31 days, so each day from 1 to 31 makes a valid date whatever the current
        // month is. Only the day matters here; OnInitDialog reads it back with DayOfMonth.
        const QDate january(QDate::currentDate().year(), 1, std::clamp(day, 1, 31));
        event.Date = QDateTime(january, QTime(0, 0)).toSecsSinceEpoch();
        event.Days = 0;
    } else {
        event.Date = Item<QDateTimeEdit>(dialog, IDC_DATE).dateTime().toSecsSinceEpoch();
        event.Days = 0;
    }
    // The edit shows hours and minutes only, but the stored value is a full moment that includes
    // the date part. It is written for intervals too, although the edit is hidden then.
    event.EventTime = Item<QDateTimeEdit>(dialog, IDC_TIME).dateTime().toSecsSinceEpoch();
    return 0;
}
