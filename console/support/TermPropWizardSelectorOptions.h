#pragma once
// "Display Client Selector Options" (dialog 386): auto-hide, tiling on activation and menu size
// of the terminal's display-client selector. The attribute names are members so that a screen's
// options use its own. Writes on OK only.
#include <string>

class CNodeConfiguration;
class CServer;
class QDialog;
class QWidget;

// The selector sizes: the entry of a stored value, -1 when none; the value of an entry, -1 outside.
int FindSelectorSizeIndex(int value);
int SelectorSizeValue(int index);

class CTermPropWizardSelectorOptions
{
public:
    explicit CTermPropWizardSelectorOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardSelectorOptions() = default;
    int DoModal();
    // The three names of screen n ("Screen<n>_AutoHideSelector", ...).
    void SetScreen(int screen);

    CNodeConfiguration* m_pConfig = nullptr;
    CServer* m_pServer = nullptr;
    // 1 when the values come from a parent group: every control is disabled.
    int m_nReadOnly = 0;
    bool m_bTilingEnabled = false;
    std::string m_strAutoHide = "AutoHideSelector";
    std::string m_strSize = "SelectorSize";
    std::string m_strTile = "TileOnGroupSelectorActivation";

private:
    void OnInitDialog(QDialog& dialog);
    void OnOK(QDialog& dialog);
    bool IsUserKind() const;

    QWidget* m_parent;
};
