#pragma once
// The system schedule (dialog 436), edited in the event-schedule dialog with the templates of all
// four categories.
#include "BVConfigPage.h"

class CBVConfigSchedule final : public CBVConfigPage
{
public:
    CBVConfigSchedule();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnEditSchedule();
};
