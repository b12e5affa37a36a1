#pragma once
// Unknown terminals (dialog 345): whether they may connect, with which password, and whether they
// are created automatically under a name mask.
#include "BVConfigPage.h"

class CBVConfigUnknownTerm final : public CBVConfigPage
{
public:
    CBVConfigUnknownTerm();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void UpdateControls();

private:
    bool Leave() override;
    void Write();
    void Check();
    bool m_loading = false;
};
