#pragma once
// "Select Hotkeys" (dialog 342): one or two pickers of a key from a key list with its modifier
// (Control or Alt); the modifiers of the two may be linked.
#include "HotKeyList.h"

#include <string>

class QDialog;
class QWidget;

// X11 modifier masks of the two modifiers offered.
constexpr int kControlState = 4;
constexpr int kAltState = 8;

class CSelectHotkeys
{
public:
    explicit CSelectHotkeys(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CSelectHotkeys() = default;
    int DoModal();

    std::string m_strFirstTitle = "Next Display Client Hotkey";
    std::string m_strSecondTitle = "Previous Display Client Hotkey";
    int m_nShowFirst = 1;
    int m_nShowSecond = 1;
    int m_nShowFirstModifiers = 1;
    int m_nShowSecondModifiers = 1;
    int m_nLinkModifiers = 0;
    int m_nFirstCode = 0;
    int m_nFirstState = 0;
    int m_nSecondCode = 0;
    int m_nSecondState = 0;
    CHotKeyList m_keys;

private:
    void OnInitDialog(QDialog& dialog);
    // False keeps the dialog open.
    bool OnOK(QDialog& dialog);
    void CheckBothModifiers(QDialog& dialog, bool control);

    QWidget* m_parent;
};
