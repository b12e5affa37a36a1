#pragma once
// Edit Overlays (dialog 711): removes overlays from a copy of a custom layout.
#include "OverlayLayout.h"

#include <utility>

class QWidget;

class CTSGroupWizardEditOverlaysDlg
{
public:
    explicit CTSGroupWizardEditOverlaysDlg(COverlayLayout layout, QWidget* parent = nullptr)
        : m_layout(std::move(layout)), m_parent(parent)
    {
    }
    virtual ~CTSGroupWizardEditOverlaysDlg() = default;
    int DoModal();
    const COverlayLayout& GetLayout() const { return m_layout; }

private:
    COverlayLayout m_layout;
    QWidget* m_parent;
};
