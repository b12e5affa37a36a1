#pragma once
// The monitor layout page: the physical arrangement of the monitors and their grouping into
// screens, picked from pictures, with the main monitor and the badge login's initial screen.
#include "ScreenLayoutGeometry.h"
#include "TermPropWizardPage.h"

#include <string>

class CScrollBitmap;

class CTermPropWizardMultiMonitorLayout final : public CTermPropWizardPage, public CScreenLayoutGeometry
{
public:
    CTermPropWizardMultiMonitorLayout(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnArrangementChanged();
    void OnGroupingChanged();
    void UpdateControls();

    CScrollBitmap* m_arrangements = nullptr;
    CScrollBitmap* m_groupings = nullptr;
    int m_nInitialScreens = 0;

private:
    // The monitors' stored rectangles; false when a stored value lies outside the coordinates.
    bool StoredMonitorRects(int count, Rects& rects) const;
    bool StoredScreenRects(int count, Rects& rects) const;
    void FillScreenSelector();
    // The pair the screen selector shows, or null.
    const CScreenLayout* ShownPair() const;
    void WriteMonitorPositions(const CScreenLayout& pair);
    void WriteScreens(const CScreenLayout& pair);
    void Write(const std::string& attribute, const std::string& value);
    // Shows the selector's current picture without telling the page.
    void ShowQuietly(CScrollBitmap& selector);
    bool StoreSettings() override;

    bool m_bQuiet = false;
};
