#pragma once
// The overlay wizard: one cameras page on one overlay of a display client whose record its caller
// has bound and locked. It stores nothing itself; at 12325 the caller checks the name and saves.
#include "WizardSheet.h"

#include <cstdint>
#include <memory>
#include <string>

class CServer;
class CTSGroupData;
class CTSGroupWizardCameras;

class COverlayPropWizard : public CWizardSheet
{
public:
    COverlayPropWizard(CServer* server, CTSGroupData* data, int64_t overlayId, const std::string& caption,
                       QWidget* parent, unsigned startPage = 0);
    ~COverlayPropWizard() override;

    std::string HeaderText(int number) const override;

    std::unique_ptr<CTSGroupWizardCameras> m_pCameras;
};
