#pragma once
// "Display Client Selection Options" (dialog 644): whether one screen shows the display-client
// selector and tiles, with that screen's selector and tiling option dialogs. Writes on OK only.
class CNodeConfiguration;
class QDialog;
class QWidget;

class CTermPropWizardMultiMonitorPerScreenOptions
{
public:
    explicit CTermPropWizardMultiMonitorPerScreenOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardMultiMonitorPerScreenOptions() = default;
    int DoModal();

    CNodeConfiguration* m_pConfig = nullptr;
    // 1 to 5.
    int m_nScreen = 1;

private:
    void OnInitDialog(QDialog& dialog);
    void UpdateButtons(QDialog& dialog);
    void OnSelectorOptions(QDialog& dialog);
    void OnTilingOptions(QDialog& dialog);
    void OnOK(QDialog& dialog);

    QWidget* m_parent;
};
