/*
 * Keeps a queue of expected prompts, filled by the Expect methods and used up from the front as
 * the console asks. Each prompt method calls Take, runs the entry's callback if it has one, and
 * turns the entry's fields into its answer. One struct serves all kinds, so the meaning of its
 * key, answer and text depends on the kind. Order counts across kinds too: a box expected before a
 * menu must come before it.
 */
#include "ScriptedPrompts.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPrinter>

#include <gtest/gtest.h>

CScriptedPrompts::CScriptedPrompts() { SetUserPrompts(this); }

CScriptedPrompts::~CScriptedPrompts()
{
    SetUserPrompts(nullptr);
    for (const auto& expected : m_expected) ADD_FAILURE() << "expected " << expected.kind << " \"" << expected.key << "\" never came";
}

void CScriptedPrompts::ExpectBox(std::string textPart, int answer) { m_expected.push_back({"box", std::move(textPart), answer, {}, {}, {}}); }

void CScriptedPrompts::ExpectBox(std::string textPart, int answer, std::function<void()> whileOpen)
{
    m_expected.push_back({"box", std::move(textPart), answer, {}, {}, std::move(whileOpen)});
}

void CScriptedPrompts::ExpectDialog(std::string objectName, std::function<int(QDialog&)> action)
{
    m_expected.push_back({"dialog", std::move(objectName), 0, {}, std::move(action), {}});
}

void CScriptedPrompts::ExpectMenu(std::string chosen, std::function<void()> whileOpen)
{
    m_expected.push_back({"menu", std::move(chosen), 0, {}, {}, std::move(whileOpen)});
}

void CScriptedPrompts::ExpectFolder(std::optional<std::string> answer) { m_expected.push_back({"folder", "", 0, std::move(answer), {}, {}}); }

void CScriptedPrompts::ExpectDesktop(std::string fileOrAddress)
{
    m_expected.push_back({"desktop", std::move(fileOrAddress), 0, {}, {}, {}});
}

void CScriptedPrompts::ExpectFile(std::optional<std::string> answer, std::function<void()> whileOpen)
{
    m_expected.push_back({"file", "", 0, std::move(answer), {}, std::move(whileOpen)});
}

// Colour 0 and a cancelled dialog both store answer 0; only the text tells them apart.
void CScriptedPrompts::ExpectColor(std::optional<uint32_t> answer, std::function<void()> whileOpen)
{
    // The colour stands in the answer; a text present means OK.
    m_expected.push_back({"colour", "", int(answer.value_or(0)), answer ? std::optional<std::string>("") : std::nullopt, {},
                          std::move(whileOpen)});
}

void CScriptedPrompts::ExpectPrinter(std::optional<std::string> pdfFile, std::function<void()> whileOpen)
{
    m_expected.push_back({"printer", "", 0, std::move(pdfFile), {}, std::move(whileOpen)});
}

std::optional<CScriptedPrompts::Expected> CScriptedPrompts::Take(const std::string& kind, const std::string& shown)
{
    // An entry of another kind stays at the front: if a box comes while a menu is expected, the
    // box fails and the menu still waits.
    if (m_expected.empty() || m_expected.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << kind << ": " << shown;
        return std::nullopt;
    }
    // The entry leaves the queue before its callback runs, so a prompt opened inside the callback
    // meets the next entry.
    Expected expected = std::move(m_expected.front());
    m_expected.pop_front();
    return expected;
}

int CScriptedPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    // Noted before the check, so unexpected boxes are listed too and both vectors stay in step.
    m_boxes.push_back(caption + "|" + text);
    m_styles.push_back(style);
    auto expected = Take("box", caption + "|" + text);
    if (!expected) return IDCANCEL;
    // A box with other text fails the test but still uses up the entry and gets its answer. An
    // empty key fits any text.
    EXPECT_NE(text.find(expected->key), std::string::npos) << "box \"" << text << "\" is not the expected \"" << expected->key << "\"";
    if (expected->whileOpen) expected->whileOpen();
    return expected->answer;
}

std::optional<std::string> CScriptedPrompts::ChooseFile(bool, const std::string& title, const std::string&, const std::string&)
{
    auto expected = Take("file", title);
    if (expected && expected->whileOpen) expected->whileOpen();
    return expected ? expected->text : std::nullopt;
}

std::optional<std::string> CScriptedPrompts::ChooseFolder(const std::string& title, const std::string&)
{
    auto expected = Take("folder", title);
    return expected ? expected->text : std::nullopt;
}

bool CScriptedPrompts::ChoosePrinter(QPrinter& printer)
{
    const auto expected = Take("printer", "print dialog");
    if (expected && expected->whileOpen) expected->whileOpen();
    // An unexpected dialog and one scripted without a file both count as cancelled, and the
    // printer is left untouched.
    if (!expected || !expected->text) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(*expected->text));
    return true;
}

int CScriptedPrompts::RunDialog(QDialog& dialog)
{
    const std::string name = dialog.objectName().toStdString();
    auto expected = Take("dialog", name);
    if (!expected) return IDCANCEL;
    EXPECT_EQ(name, expected->key);
    // The action works on the dialog directly and its return value stands for the modal result; no
    // event loop is started here. It runs even when the name was wrong, and without an action the
    // dialog is cancelled.
    return expected->action ? expected->action(dialog) : IDCANCEL;
}

QAction* CScriptedPrompts::RunPopupMenu(QMenu& menu, const QPoint&)
{
    auto expected = Take("menu", menu.objectName().toStdString());
    if (expected && expected->whileOpen) expected->whileOpen();
    if (!expected || expected->key.empty()) return nullptr;
    // This finds actions owned by the menu or its children at any depth. The loop below adds
    // actions the menu shows but another object owns, and a match there takes precedence.
    QAction* chosen = menu.findChild<QAction*>(QString::fromStdString(expected->key));
    for (QAction* action : menu.actions())
        if (action->objectName().toStdString() == expected->key) chosen = action;
    EXPECT_NE(chosen, nullptr) << "no command " << expected->key << " in the menu";
    return chosen;
}

bool CScriptedPrompts::OpenOnDesktop(const std::string& fileOrAddress)
{
    const auto expected = Take("desktop", fileOrAddress);
    if (expected) {
        EXPECT_EQ(fileOrAddress, expected->key);
    }
    // True for any expected opening, even when the address differed and the test has failed.
    return expected.has_value();
}

std::optional<uint32_t> CScriptedPrompts::ChooseColor(uint32_t initial)
{
    auto expected = Take("colour", "colour dialog from " + std::to_string(initial));
    if (expected && expected->whileOpen) expected->whileOpen();
    if (!expected || !expected->text) return std::nullopt;
    // The cast undoes the one in ExpectColor: 0xFFFFFFFF is stored as -1 and comes back unchanged.
    return uint32_t(expected->answer);
}
