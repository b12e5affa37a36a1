#pragma once
// The multi-monitor video page: how many monitors (2 to 5) the terminal drives, each one's video
// mode with one colour depth for all, and the video port that feeds each monitor.
#include "TermPropWizardPage.h"
#include "VideoMode.h"

#include <string>

class CTermPropWizardMultiMonitor final : public CTermPropWizardPage
{
public:
    CTermPropWizardMultiMonitor(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;

    void Refresh();
    void OnColorDepth();
    // Monitors are numbered 1 to 5.
    void OnModeChange(int monitor);
    void OnVideoPort(int monitor);
    void OnMainMenuOptions();

    CVideoMode m_videoModes;
    int m_nInitialMonitors = 0;
    bool m_bChanged = false;

private:
    int CheckedCount() const;
    bool IsPersonalComputer() const { return m_videoModes.m_strModel == "PersonalComputer"; }
    // Refills a monitor's lists (and the shared depth list) keeping the wanted texts where they exist.
    void FillMonitor(int monitor, const std::string& resolution, std::string depth, const std::string& refresh);
    void FillMonitorFromSelection(int monitor);
    bool ShowsGroupSetting() const;
    void UpdateButtons();
    bool StoreSettings() override;
};
