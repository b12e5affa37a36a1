/*
 * Turns a widget tree into stable text and compares such text with files kept in the source tree.
 * DumpDialog builds each line from Text and State; ExpectGolden takes any text, so call records go
 * through it as well as dialogs.
 */
#include "GoldenDump.h"
#include "testing/BuildPath.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Text(const QWidget& widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text().toStdString();
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text().toStdString();
    if (auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title().toStdString();
    if (auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->currentText().toStdString();
    // Other kinds of widget show as "" in the dump, yet keep their line.
    return {};
}

std::string State(const QWidget& widget)
{
    std::string state = widget.isEnabled() ? "enabled" : "disabled";
    // Uses isHidden, not !isVisible: children of a dialog that was never shown are all invisible,
    // but just those hidden explicitly count here.
    if (widget.isHidden()) state += " hidden";
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget); button && button->isCheckable())
        state += button->isChecked() ? " checked" : " unchecked";
    return state;
}

}  // namespace

std::string DumpDialog(const QWidget& dialog)
{
    std::ostringstream text;
    text << "dialog \"" << dialog.windowTitle().toStdString() << "\" " << State(dialog) << "\n";
    // Direct children only; widgets nested deeper are not listed. A line reads, for a child named
    // 1091: 1091 QLineEdit "abc" enabled.
    for (const QObject* child : dialog.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || widget->objectName().isEmpty()) continue;
        text << "  " << widget->objectName().toStdString() << " " << widget->metaObject()->className() << " \""
             << Text(*widget) << "\" " << State(*widget) << "\n";
    }
    return text.str();
}

void ExpectGolden(const std::string& module, const std::string& name, const std::string& text)
{
    const std::string path = std::string(CONSOLE_GOLDEN_DIR) + "/" + module + "/tests/golden/" + name;
    const char* update = std::getenv("BREVANE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        // Returns without comparing, so a run with the variable set to 1 accepts whatever text it
        // is given.
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    // ASSERT leaves this function alone; the calling test goes on after a missing file.
    ASSERT_TRUE(file) << "no golden file " << path << " (BREVANE_UPDATE_GOLDEN=1 writes it)";
    std::stringstream kept;
    kept << file.rdbuf();
    EXPECT_EQ(text, kept.str()) << "golden file " << path;
}
