#pragma once
// Overlay Options (dialog 674): an overlay's switches, title and border settings and its cycling.
class QWidget;

class CTSGroupWizardOverlayOptions
{
public:
    explicit CTSGroupWizardOverlayOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTSGroupWizardOverlayOptions() = default;
    int DoModal();

    bool m_bCyclingAllowed = true;
    int m_nCycleTime = 0;
    int m_nBorderSize = 0;
    int m_nNameSize = 0;
    int m_nNamePosition = 0;
    bool m_bScale = false;
    bool m_bCrop = false;
    bool m_bInteractive = false;
    bool m_bEnabled = false;
    bool m_bCycleEnabled = false;
    bool m_bShowFullCameraName = false;

private:
    QWidget* m_parent;
};
