#pragma once
// The camera's name page: name, group, make and model, address and port; for a camera group the
// name alone.
#include "CameraPropWizardPage.h"
#include "DataTable.h"

#include <string>

class CCameraPropWizardName : public CCameraPropWizardPage
{
public:
    CCameraPropWizardName(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override;

    // One row per model: ModelId, Manufacturer, Model.
    CDataTable Models;
    std::string ChosenModelId;

protected:
    void Store() override;

private:
    void SelectModel(const std::string& modelId);
    void FillModelList(const std::string& make);
    void OnMakeChosen();
    void OnModelChosen();
    void OnChangeGroup();
    void UpdateButtons();
    // The path of the id in the camera tree, with or without its own name.
    std::string GroupPath(int64_t id, bool includeSelf) const;

    bool m_filling = false;
};
