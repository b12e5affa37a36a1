#pragma once
// The camera model's own options, one labelled control per option, included or left out as a
// whole.
#include "CameraPropWizardPage.h"

#include <string>
#include <vector>

class CCameraPropWizardOptions : public CCameraPropWizardPage
{
public:
    CCameraPropWizardOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void UpdateButtons();
    // By model option row: the list entry showing it, or -1 for an option without a control.
    std::vector<int> m_entries;
};

// The LIST item shown for a value: the first item, searched from the second on and wrapping
// round, that begins with the value (ignoring case); -1 when none does.
int FindListItem(const std::vector<std::string>& items, const std::string& value);
// The YESNO item shown: 0 "YES" for the yes value, 1 "NO" for the no value, the default's item
// otherwise, and -1 when the default is neither.
int FindYesNoItem(const std::string& value, const std::string& yes, const std::string& no,
                  const std::string& fallback);
// The Value a YESNO choice stores: "YES" the yes value, "NO" the no value, else the default.
std::string YesNoValue(const std::string& shown, const std::string& yes, const std::string& no,
                       const std::string& fallback);
