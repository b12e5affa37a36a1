#pragma once
// The video page: the video mode of a single-monitor terminal, or the one a group hands to its
// members, chosen as resolution, colour depth and refresh rate among the model's modes.
#include "TermPropWizardPage.h"
#include "VideoMode.h"

#include <string>

class CTermPropWizardVideo final : public CTermPropWizardPage
{
public:
    CTermPropWizardVideo(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    // Refills the lists, keeping each wanted text where it still exists, else the first entry.
    void FillCombos(std::string resolution, std::string depth, const std::string& refresh);
    void OnSelChange();

    CVideoMode m_videoModes;
    std::string m_strVideoMode;

private:
    void ShowVideoMode();
    // The server's closest mode of the model for the current one; empty when none came.
    std::string ClosestVideoMode() const;
    bool StoreSettings() override;
    bool IsPersonalComputer() const { return m_videoModes.m_strModel == "PersonalComputer"; }
};
