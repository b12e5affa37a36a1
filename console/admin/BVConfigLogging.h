#pragma once
// Historical logging (dialog 384): which events are logged, how long data is kept, and the two
// clear buttons, which act at once.
#include "BVConfigPage.h"

class CBVConfigLogging final : public CBVConfigPage
{
public:
    CBVConfigLogging();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnClear(bool events);

private:
    bool Leave() override;
};
