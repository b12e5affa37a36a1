/*
 * Runs the cameras page as a sheet of its own for a single overlay. The page gets its record,
 * server and overlay id before it joins the sheet, and works on the caller's record directly.
 */
#include "OverlayPropWizard.h"

#include "HeaderTexts.h"
#include "TSGroupWizardCameras.h"

namespace {

const HeaderText kHeaders[] = {
    {320, "Overlay Cameras"},
    {321, "Select the cameras available in the overlay"},
};

} // namespace

COverlayPropWizard::COverlayPropWizard(CServer* server, CTSGroupData* data, int64_t overlayId, const std::string& caption,
                                       QWidget* parent, unsigned startPage)
    : CWizardSheet(caption, parent, startPage), m_pCameras(std::make_unique<CTSGroupWizardCameras>(320, 321, false))
{
    m_pCameras->Data = data;
    m_pCameras->Server = server;
    m_pCameras->m_nOverlayId = overlayId;
    AddPage(*m_pCameras);
}

// Defined here because unique_ptr needs the complete page type to delete it.
COverlayPropWizard::~COverlayPropWizard() = default;

std::string COverlayPropWizard::HeaderText(int number) const { return FindHeaderText(kHeaders, number); }
