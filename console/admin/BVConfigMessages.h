#pragma once
// Which server events send an e-mail and which a message to terminals (dialog 347).
#include "BVConfigPage.h"

class CBVConfigMessages final : public CBVConfigPage
{
public:
    CBVConfigMessages();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    bool Leave() override;
    void Write();
};

// The action list of the two boxes: "EMAIL", "MESSAGE", both joined by ";" or empty.
std::string EventActions(bool email, bool message);
