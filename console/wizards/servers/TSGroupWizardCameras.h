#pragma once
// Overlay Cameras (page 672): one overlay's name, custom position, the cameras it offers, the
// camera shown first and its options. The display-client wizard shows it once per overlay; the
// overlay wizard edits one overlay with it. It writes into the overlays at once.
#include "DataTable.h"
#include "TSGroupWizardPage.h"
#include "TableIdArray.h"
#include "Tree.h"

#include <cstdint>

class COverlayBitmap;

class CTSGroupWizardCameras : public CTSGroupWizardPage
{
public:
    CTSGroupWizardCameras(int headerTitle, int headerSubTitle, bool multiOverlay);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    bool m_bMultiOverlay;
    int64_t m_nOverlayId = 0;
    int m_nOverlayIndex = 0;

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;

private:
    void LoadCameras();
    std::string TypeOf(int64_t id) const;
    std::string Attribute(const char* name) const;
    void SetAttribute(const char* name, const std::string& value);
    void ShowPosition();
    void Redraw();
    void ShowChosen();
    void OnAdd();
    void OnDelete();
    void OnAllCameras();
    void OnInitialCamera();
    void OnOptions();
    COverlayBitmap* Preview() const;

    bool m_bAllCameras = true;
    bool m_bGroupChosen = false;
    CTree m_tree;
    CDataTable m_cameras;
    CTableIdArray m_chosen;
};
