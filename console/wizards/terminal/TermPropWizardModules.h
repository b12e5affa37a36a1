#pragma once
// The modules page: the server-installed modules a terminal or group loads at boot, attached
// from the catalogue, ordered, removed and configured in the configuration's module list, which
// is saved with the rest of the object at Finish.
#include "ImageList.h"
#include "TermPropWizardPage.h"

#include <cstdint>
#include <string>

class CModuleConfiguration;
class CModuleConfigurationList;
class VyxListControl;

class CTermPropWizardModules final : public CTermPropWizardPage
{
public:
    CTermPropWizardModules(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override { return 0; }
    int OnWizardBack() override;

    void FillModuleList();
    void UpdateButtons(int row);
    void SelectModule(int row);
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnConfigure();
    void RenumberModules();
    // Attaches the module of the description at the end of the list.
    void AddModule(const std::string& description);

    int m_nSelected = -1;
    int64_t m_nNodeId = 0;
    // Whether the server has modules to add: an empty list says which of the two it is.
    bool m_serverHasModules = true;

private:
    CModuleConfigurationList* Modules() const;
    // The entry of a shown row, or null.
    CModuleConfiguration* Entry(int row) const;
    void Move(bool up);

    CImageList m_images;
    VyxListControl* m_list = nullptr;
};
