/*
 * Declares the wizard's last page, which loads one port number and stores it on leaving.
 */
#pragma once
// The terminals' shadow port (dialog 649).
#include "BVConfigPage.h"

class CBVConfigShadow final : public CBVConfigPage
{
public:
    CBVConfigShadow();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;

private:
    bool Leave() override;
};
