#pragma once
// Overlay Layout (page 671): the display client's screen size and the layout of its camera
// overlays, one of the predefined grids or a custom list in pixels. The overlays change only
// when the page is left and after Remove Overlay.
#include "OverlayLayout.h"
#include "TSGroupWizardPage.h"
#include "VideoMode.h"

#include <vector>

class COverlayBitmap;

class CTSGroupWizardOverlayLayout : public CTSGroupWizardPage
{
public:
    CTSGroupWizardOverlayLayout(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;
    int BackPage() override;
    bool NextEnabled() override;

private:
    // The layout list's item of a record: 0 "Custom", then the predefined grids.
    void MakeCurrent(COverlayLayout& layout);
    // The predefined record that the stored overlays fill exactly, or none.
    COverlayLayout* MatchPredefined() const;
    void FillCustomFromOverlays();
    void Redraw();
    void UpdateControls();
    void OnLayoutChosen(int item);
    void OnSizeChosen(int item);
    void OnSizeTyped();
    void OnAddOverlay();
    void OnRemoveOverlay();
    void WriteLayout(bool leaving);
    void ShowSize();
    COverlayBitmap* Preview() const;

    CVideoMode m_modes;
    std::vector<COverlayLayout> m_layouts;
    COverlayLayout m_custom;
    COverlayLayout* m_current = nullptr;
    bool m_customResolution = false;
    bool m_customLayout = false;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
};
