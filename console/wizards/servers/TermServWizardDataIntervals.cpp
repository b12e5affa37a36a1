/*
 * Edits three update intervals, either through a preset or as custom numbers. The edits hold the
 * working values: OnSetActive fills them from the record, a preset button overwrites them through
 * the spin controls, and Store copies them back. After a change of preset, Classify works out
 * which radio button fits and which edits are open, and Validate then updates the message and the
 * buttons. Three tables drive this, and they share one order: server, process, session.
 */
#include "TermServWizardDataIntervals.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "StoredValues.h"
#include "SpinButtonCtrl.h"
#include "TerminalServerData.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <array>

namespace {

// Ties one edit and its spin control to a record column. The lowest value is 1 for each interval,
// so just the upper limit is kept, along with the message shown when the value is out of range.
struct Interval
{
    int edit;
    int spin;
    const char* column;
    int upper;
    const char* range;
};

// The order must match the labels in BuildControls and the values in kPresets, which are paired
// with these rows by index.
const Interval kIntervals[] = {
    {IDC_TERMSERV_SERVER_UPDATE, IDC_TERMSERV_SERVER_SPIN, "ServerUpdate", 120,
     "Choose a value between 1 and 120 for the Load Balancing Update Interval"},
    {IDC_TERMSERV_PROCESS_UPDATE, IDC_TERMSERV_PROCESS_SPIN, "ProcessUpdate", 60,
     "Choose a value between 1 and 60 for the Process Update Interval"},
    {IDC_TERMSERV_SESSION_UPDATE, IDC_TERMSERV_SESSION_SPIN, "SessionUpdate", 60,
     "Choose a value between 1 and 60 for the Session Update Interval"},
};

struct Preset
{
    int radio;
    std::array<int, 3> values;
};

// Fast, for example, sets server to 8, process to 5 and session to 8. Each preset has to lie
// within the limits of kIntervals.
const Preset kPresets[] = {
    {IDC_TERMSERV_FAST, {8, 5, 8}},
    {IDC_TERMSERV_MEDIUM, {10, 8, 12}},
    {IDC_TERMSERV_SLOW, {15, 10, 15}},
};

} // namespace

CTermServWizardDataIntervals::CTermServWizardDataIntervals() : CTermServWizardPage(IDD_TERMSERV_INTERVALS, 209, 210) {}

void CTermServWizardDataIntervals::BuildControls(CDlgTemplateBuilder& builder)
{
    // The radio buttons' box leaves the interval captions room to end before their edits.
    builder.AddGroupBox("Data Gathering Intervals", 0, QRect(14, 6, 90, 70), -1);
    builder.AddButton("&Fast", BS_AUTORADIOBUTTON, QRect(21, 18, 76, 10), IDC_TERMSERV_FAST);
    builder.AddButton("&Medium", BS_AUTORADIOBUTTON, QRect(21, 32, 76, 10), IDC_TERMSERV_MEDIUM);
    builder.AddButton("&Slow", BS_AUTORADIOBUTTON, QRect(21, 46, 76, 10), IDC_TERMSERV_SLOW);
    builder.AddButton("&Custom", BS_AUTORADIOBUTTON, QRect(21, 60, 76, 10), IDC_TERMSERV_CUSTOM);
    const char* labels[] = {"Evenload data update interval (sec):", "Process update interval (sec):",
                            "Session update interval (sec):"};
    int top = 14;
    for (size_t index = 0; index < 3; ++index) {
        builder.AddStatic(labels[index], 0, QRect(110, top + 2, 144, 9), -1);
        AddEdit(builder, QRect(258, top, 34, 13), kIntervals[index].edit);
        builder.AddControl<CSpinButtonCtrl>(QRect(292, top, 11, 13), kIntervals[index].spin);
        top += 20;
    }
    builder.AddStatic("", 0, QRect(14, 84, 290, 18), IDC_TERMSERV_INTERVALS_STATUS);
}

void CTermServWizardDataIntervals::OnInitDialog()
{
    Item<QLabel>(IDC_TERMSERV_INTERVALS_STATUS)->setWordWrap(true);
    for (const Interval& interval : kIntervals) {
        auto* spin = Item<CSpinButtonCtrl>(interval.spin);
        spin->SetBuddy(Item<QLineEdit>(interval.edit));
        spin->SetRange32(1, interval.upper);
        // The flag holds Validate back while this method is still setting up the controls, since
        // attaching and ranging a spin control may alter its edit's text.
        Handle(Item<QLineEdit>(interval.edit), &QLineEdit::textChanged, [this] {
            if (m_initialised) Validate();
        });
    }
    // Capturing preset by reference works because kPresets has static storage and outlives the
    // handlers.
    for (const Preset& preset : kPresets)
        Handle(Item<QRadioButton>(preset.radio), &QRadioButton::clicked, [this, &preset] {
            for (size_t index = 0; index < 3; ++index)
                Item<CSpinButtonCtrl>(kIntervals[index].spin)->SetPos32(preset.values[index]);
            // Must be cleared before Classify, which would otherwise keep Custom ticked whatever
            // the values are.
            m_custom = false;
            Classify();
            Validate();
        });
    Handle(Item<QRadioButton>(IDC_TERMSERV_CUSTOM), &QRadioButton::clicked, [this] {
        // Remembers that Custom was asked for. Without it, values of 8, 5 and 8 would match Fast,
        // and Classify would jump straight back to that button.
        m_custom = true;
        Classify();
        Validate();
    });
    m_initialised = true;
}

void CTermServWizardDataIntervals::OnSetActive()
{
    for (const Interval& interval : kIntervals)
        Item<QLineEdit>(interval.edit)->setText(QString::number(Integer(interval.column)));
    Classify();
    Validate();
}

// Ticks the preset whose three values all equal the edits, or Custom if there is none: 10, 8, 12
// gives Medium, while 10, 8, 13 gives Custom. An explicit choice of Custom skips the comparison.
void CTermServWizardDataIntervals::Classify()
{
    int chosen = IDC_TERMSERV_CUSTOM;
    if (!m_custom) {
        std::array<int, 3> values{};
        for (size_t index = 0; index < 3; ++index)
            values[index] = EditInteger(FromQ(Item<QLineEdit>(kIntervals[index].edit)->text()));
        for (const Preset& preset : kPresets)
            if (preset.values == values) chosen = preset.radio;
    }
    Item<QRadioButton>(chosen)->setChecked(true);
    const bool custom = chosen == IDC_TERMSERV_CUSTOM;
    // The server interval serves load balancing, so its edit also needs LoadBalanced to be on; the
    // other two just need Custom.
    Item<QLineEdit>(IDC_TERMSERV_SERVER_UPDATE)->setEnabled(custom && Integer("LoadBalanced") != 0);
    Item<QLineEdit>(IDC_TERMSERV_PROCESS_UPDATE)->setEnabled(custom);
    Item<QLineEdit>(IDC_TERMSERV_SESSION_UPDATE)->setEnabled(custom);
}

// Reports the first interval out of range in table order. With a process value of 61 and a session
// value of 0, the process message is returned.
std::string CTermServWizardDataIntervals::RangeMessage() const
{
    for (const Interval& interval : kIntervals) {
        const int value = EditInteger(FromQ(Item<QLineEdit>(interval.edit)->text()));
        if (value < 1 || value > interval.upper) return interval.range;
    }
    return {};
}

// Two different checks meet here: Data->Validate judges the record, which lacks the edits until
// Store runs, and RangeMessage judges the edits themselves. A message about the record takes
// precedence in the status line, while the last argument to SetButtons follows the range check
// alone.
void CTermServWizardDataIntervals::Validate()
{
    std::string message;
    const bool valid = Data->Validate(message);
    const std::string range = RangeMessage();
    Item<QLabel>(IDC_TERMSERV_INTERVALS_STATUS)->setText(ToQ(valid ? range : message));
    SetButtons(true, Integer("LoadBalanced") != 0, range.empty());
}

void CTermServWizardDataIntervals::Store()
{
    for (const Interval& interval : kIntervals)
        SetInteger(interval.column, EditInteger(FromQ(Item<QLineEdit>(interval.edit)->text())));
}

int CTermServWizardDataIntervals::NextPage() { return IDD_TERMSERV_LOAD; }
