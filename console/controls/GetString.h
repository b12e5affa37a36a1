#pragma once
// Asks for one text (dialog 166): OK copies it into the caller's text, Cancel leaves that as it is.
#include <string>

class QWidget;

class CGetString
{
public:
    CGetString(std::string title, std::string prompt, std::string& result, QWidget* parent = nullptr)
        : m_title(std::move(title)), m_prompt(std::move(prompt)), m_result(result), m_parent(parent)
    {
    }
    virtual ~CGetString() = default;
    int DoModal();

private:
    std::string m_title;
    std::string m_prompt;
    std::string& m_result;
    QWidget* m_parent;
};
