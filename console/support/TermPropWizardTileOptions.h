#pragma once
// "Tile Options" (dialog 643): how the terminal, or one of its screens, tiles its display
// clients. The attribute names are members so that a screen's options use its own; an empty
// check-box name hides that box. Writes on OK only, keeping each attribute's group flag.
#include <string>

class CNodeConfiguration;
class QDialog;
class QWidget;

class CTermPropWizardTileOptions
{
public:
    explicit CTermPropWizardTileOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardTileOptions() = default;
    int DoModal();
    // The six names of screen n ("Screen<n>_TileInactiveTime", ...).
    void SetScreen(int screen);

    CNodeConfiguration* m_pConfig = nullptr;
    std::string m_strInactiveTime = "TileInactiveTime";
    std::string m_strShowGrid = "TileShowGrid";
    std::string m_strOnStartup = "TileOnStartup";
    std::string m_strOnRightClick = "TileOnRightClick";
    std::string m_strWithMainMenu = "TileWithMainMenu";
    std::string m_strInteractive = "TileInteractive";

private:
    void OnInitDialog(QDialog& dialog);
    void OnOK(QDialog& dialog);

    QWidget* m_parent;
};
