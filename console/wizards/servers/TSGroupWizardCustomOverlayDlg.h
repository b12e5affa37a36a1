#pragma once
// Custom Overlay (dialog 673): the name and pixel rectangle of one custom overlay.
#include <string>

class QWidget;

class CTSGroupWizardCustomOverlayDlg
{
public:
    explicit CTSGroupWizardCustomOverlayDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTSGroupWizardCustomOverlayDlg() = default;
    int DoModal();

    std::string m_strName;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;

private:
    QWidget* m_parent;
};
