#pragma once
// Answers the console's prompts from a script while it lives: each expected box or dialog in
// turn. A box or dialog the script does not expect fails the test, and so does an expected one
// that never came.
#include "UserPrompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CScriptedPrompts final : public IUserPrompts
{
public:
    CScriptedPrompts();
    ~CScriptedPrompts() override;
    CScriptedPrompts(const CScriptedPrompts&) = delete;
    CScriptedPrompts& operator=(const CScriptedPrompts&) = delete;

    // A message box whose text holds the part given; answered with the id.
    void ExpectBox(std::string textPart, int answer);
    // The same, with what happens while the box is open (server messages delivered meanwhile).
    void ExpectBox(std::string textPart, int answer, std::function<void()> whileOpen);
    // A dialog by objectName ("IDD_173"); the action may work its controls, the result is the
    // dialog's modal result.
    void ExpectDialog(std::string objectName, std::function<int(QDialog&)> action);
    // A popup menu; the command chosen by objectName ("" for none), with what happens while it is open.
    void ExpectMenu(std::string chosen, std::function<void()> whileOpen = {});
    void ExpectFolder(std::optional<std::string> answer);
    // The file picker, with what happens while it is open.
    void ExpectFile(std::optional<std::string> answer, std::function<void()> whileOpen = {});
    // The colour dialog; none cancels it.
    void ExpectColor(std::optional<uint32_t> answer, std::function<void()> whileOpen = {});
    // A file or address opened on the desktop: exactly the one given.
    void ExpectDesktop(std::string fileOrAddress);
    // The print dialog: printing into the PDF file given, or cancelled without one.
    void ExpectPrinter(std::optional<std::string> pdfFile, std::function<void()> whileOpen = {});

    // Every box shown so far: "caption|text".
    const std::vector<std::string>& Boxes() const { return m_boxes; }
    // The MB_ style of each box (buttons, icon, default button), in the same order.
    const std::vector<unsigned>& Styles() const { return m_styles; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    std::optional<std::string> ChooseFile(bool open, const std::string& title, const std::string& start,
                                          const std::string& filter) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
    bool ChoosePrinter(QPrinter& printer) override;
    int RunDialog(QDialog& dialog) override;
    QAction* RunPopupMenu(QMenu& menu, const QPoint& at) override;
    bool OpenOnDesktop(const std::string& fileOrAddress) override;
    std::optional<uint32_t> ChooseColor(uint32_t initial) override;

private:
    struct Expected
    {
        std::string kind;
        std::string key;
        int answer = 0;
        std::optional<std::string> text;
        std::function<int(QDialog&)> action;
        std::function<void()> whileOpen;
    };
    // The next expectation when it is of the kind, else a failure and none.
    std::optional<Expected> Take(const std::string& kind, const std::string& shown);
    std::deque<Expected> m_expected;
    std::vector<std::string> m_boxes;
    std::vector<unsigned> m_styles;
};
