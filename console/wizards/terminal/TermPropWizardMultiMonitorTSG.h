#pragma once
// The display clients per screen page: each screen of a multi-monitor terminal gets its own
// ordered display clients; the screens in use together make the terminal's display-client list.
#include "DisplayClientImages.h"
#include "TSGroupSelection.h"
#include "TableIdArray.h"
#include "TermPropWizardPage.h"

#include <QPoint>

#include <array>
#include <memory>
#include <vector>

class QObject;
class VyxListControl;

class CTermPropWizardMultiMonitorTSG final : public CTermPropWizardPage
{
public:
    CTermPropWizardMultiMonitorTSG(int headerTitle, int headerSubTitle);
    ~CTermPropWizardMultiMonitorTSG() override;

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    // Screens are numbered 1 to 5.
    void OnAdd(int screen);
    void OnRemove(int screen);
    void OnEditDisplayClients();
    void OnOverride();
    void RefreshLists();
    void LayOutScreens();
    // The connector polylines from the available list to each shown screen list.
    std::vector<std::vector<QPoint>> ConnectorLines() const;

    CTSGroupSelection m_selection;
    std::array<CTableIdArray, 5> m_screens;
    CTableIdArray m_available;
    int m_nScreens = 0;

private:
    // The lists of screens 1 to the screen count, joined in screen order.
    CTableIdArray ShownIds(bool eachOnce) const;
    void UpdateOverrideButton();
    void UpdateButtons();
    void Fill(VyxListControl& list, const CTableIdArray& ids, bool marks);
    bool StoreSettings() override;

    CImageList m_images;
    VyxListControl* m_availableList = nullptr;
    std::array<VyxListControl*, 5> m_screenLists{};
    std::unique_ptr<QObject> m_painter;
};
