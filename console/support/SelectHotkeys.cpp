/*
 * Lets the user pick one or two keys from m_keys, each with Control or Alt, and returns them in
 * the public fields. The caller fills titles, flags, codes and states before DoModal, which builds
 * the window, loads the fields through OnInitDialog and runs it. Only OnOK writes the codes and
 * states back, so cancelling leaves them as they were.
 */
#include "SelectHotkeys.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>

namespace {

// Control ids of one picker, so that the same code can build, fill and read both.
struct Picker
{
    int box;
    int list;
    int control;
    int alt;
};
constexpr Picker kFirst{IDC_FIRST_BOX, IDC_FIRST_KEYS, IDC_FIRST_CONTROL, IDC_FIRST_ALT};
constexpr Picker kSecond{IDC_SECOND_BOX, IDC_SECOND_KEYS, IDC_SECOND_CONTROL, IDC_SECOND_ALT};

void AddPicker(CDlgTemplateBuilder& builder, const Picker& picker, int x)
{
    builder.AddGroupBox("", 0, QRect(x, 5, 120, 120), picker.box);
    builder.AddControl<QListWidget>(QRect(x + 8, 17, 104, 76), picker.list);
    builder.AddButton("Control Key", BS_AUTORADIOBUTTON, QRect(x + 8, 97, 104, 10), picker.control);
    builder.AddButton("Alt Key", BS_AUTORADIOBUTTON, QRect(x + 8, 110, 104, 10), picker.alt);
}

}  // namespace

int CSelectHotkeys::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SELECT_HOTKEYS, QRect(0, 0, 262, 150), "Select Hotkeys", m_parent);
    // Each box is 120 wide: the first spans 7 to 127 and the second 135 to 255, which leaves a
    // margin of 7 in the width of 262.
    AddPicker(builder, kFirst, 7);
    AddPicker(builder, kSecond, 135);
    AddOkCancel(builder, 150, 130);
    const auto dialog = builder.Take();
    // Each picker's radios form their own group.
    for (const Picker& picker : {kFirst, kSecond}) {
        // Qt treats radio buttons under one parent as a single exclusive set, so without a group a
        // choice in one picker could clear the other's. The groups must exist before OnInitDialog
        // checks a button in each. The dialog owns them.
        auto* group = new QButtonGroup(dialog.get());
        group->addButton(DialogItem<QRadioButton>(*dialog, picker.control));
        group->addButton(DialogItem<QRadioButton>(*dialog, picker.alt));
    }
    OnInitDialog(*dialog);
    for (const Picker& picker : {kFirst, kSecond}) {
        // The clicked signal comes from the user and not from setChecked, so neither OnInitDialog
        // nor CheckBothModifiers sets off another round. Capturing the local dialog by reference
        // holds because RunDialog returns before it is destroyed.
        QObject::connect(DialogItem<QRadioButton>(*dialog, picker.control), &QRadioButton::clicked, dialog.get(),
                         [this, &dialog] { CheckBothModifiers(*dialog, true); });
        QObject::connect(DialogItem<QRadioButton>(*dialog, picker.alt), &QRadioButton::clicked, dialog.get(),
                         [this, &dialog] { CheckBothModifiers(*dialog, false); });
    }
    ConnectDialogButtons(*dialog, [this, &dialog] { return OnOK(*dialog); });
    return UserPrompts().RunDialog(*dialog);
}

void CSelectHotkeys::OnInitDialog(QDialog& dialog)
{
    const struct
    {
        const Picker& picker;
        bool shown;
        bool modifiers;
        const std::string& title;
        int code;
        int state;
    } pickers[] = {{kFirst, m_nShowFirst != 0, m_nShowFirstModifiers != 0, m_strFirstTitle, m_nFirstCode, m_nFirstState},
                   {kSecond, m_nShowSecond != 0, m_nShowSecondModifiers != 0, m_strSecondTitle, m_nSecondCode, m_nSecondState}};
    for (const auto& p : pickers) {
        for (int id : {p.picker.box, p.picker.list}) DialogItem<QWidget>(dialog, id)->setVisible(p.shown);
        for (int id : {p.picker.control, p.picker.alt}) DialogItem<QWidget>(dialog, id)->setVisible(p.shown && p.modifiers);
        // Any state other than kControlState shows Alt, the default 0 included.
        DialogItem<QRadioButton>(dialog, p.state == kControlState ? p.picker.control : p.picker.alt)->setChecked(true);
        DialogItem<QGroupBox>(dialog, p.picker.box)->setTitle(ToQ(p.title));
        // A hidden picker keeps an empty list, which is why OnOK looks at the show flags before it
        // reads a selection.
        if (!p.shown) continue;
        auto* list = DialogItem<QListWidget>(dialog, p.picker.list);
        for (const CHotKeyData& key : m_keys.Keys) list->addItem(ToQ(key.Name));
        // A code that names no key of the list shows the first key.
        const QList<QListWidgetItem*> found = list->findItems(ToQ(m_keys.GetName(p.code)), Qt::MatchExactly);
        // The empty name is tested as well, since it stands for a code without a key. With no keys
        // at all, row 0 selects nothing and OnOK refuses.
        list->setCurrentRow(found.isEmpty() || m_keys.GetName(p.code).empty() ? 0 : list->row(found.front()));
    }
}

void CSelectHotkeys::CheckBothModifiers(QDialog& dialog, bool control)
{
    // Unlinked modifiers stay independent. When linked, a click in either picker sets both, even
    // if the other one is hidden.
    if (m_nLinkModifiers != 1) return;
    DialogItem<QRadioButton>(dialog, control ? kFirst.control : kFirst.alt)->setChecked(true);
    DialogItem<QRadioButton>(dialog, control ? kSecond.control : kSecond.alt)->setChecked(true);
}

bool CSelectHotkeys::OnOK(QDialog& dialog)
{
    auto* first = DialogItem<QListWidget>(dialog, kFirst.list);
    auto* second = DialogItem<QListWidget>(dialog, kSecond.list);
    // Both lists are filled from m_keys in the same order, so equal rows mean the same key. The
    // modifiers are not considered: one key with Control and again with Alt is refused too.
    if (m_nShowFirst && m_nShowSecond && first->currentRow() == second->currentRow()) {
        UserPrompts().MessageBox("Cannot select the same key for both hotkeys. Select different hotkeys",
                                 "Hotkey selection error", MB_OK);
        return false;
    }
    const auto take = [&](QListWidget& list, const Picker& picker, int& code, int& state) {
        if (!list.currentItem()) {
            UserPrompts().MessageBox("Please make a selection for the hotkey", "Hotkey selection error", MB_OK);
            return false;
        }
        code = m_keys.FindCode(FromQ(list.currentItem()->text()));
        // The radio buttons hold a choice even while hidden, so the state returned is 4 or 8 and
        // never 0.
        state = DialogItem<QRadioButton>(dialog, picker.control)->isChecked() ? kControlState : kAltState;
        return true;
    };
    if (m_nShowFirst && !take(*first, kFirst, m_nFirstCode, m_nFirstState)) return false;
    if (m_nShowSecond && !take(*second, kSecond, m_nSecondCode, m_nSecondState)) return false;
    return true;
}
