#pragma once
// Whether new terminals may replace offline ones (dialog 346).
#include "BVConfigPage.h"

class CBVConfigReplacement final : public CBVConfigPage
{
public:
    CBVConfigReplacement();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;

private:
    bool Leave() override;
};
