#pragma once
// The server configuration wizard's introduction (dialog 344).
#include "BVConfigPage.h"

class CBVConfigEntry final : public CBVConfigPage
{
public:
    CBVConfigEntry();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;
};
