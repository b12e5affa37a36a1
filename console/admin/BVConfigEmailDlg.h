#pragma once
// "Enter the E-mail address" (dialog 349): one recipient's address.
#include <string>

class QWidget;

class CBVConfigEmailDlg
{
public:
    explicit CBVConfigEmailDlg(QWidget* parent) : m_parent(parent) {}
    virtual ~CBVConfigEmailDlg() = default;
    // IDOK with the edited text; an address holding ";" or a control character is refused, as
    // the list's separator would split it in two.
    int DoModal();

    std::string Text;

private:
    QWidget* m_parent;
};

// Whether the text can stand as one item of the ";"-separated address list.
bool IsStorableEmailAddress(const std::string& text);
