#pragma once
// The Finish button of a wizard page: enabled while the configuration passes the quick
// validation. Each routine posts the buttons to the page's sheet, so they apply after the page's
// activation.
class CNodeConfiguration;
class CWizardPage;

// The flags for the buttons given, Finish enabled or disabled by the quick validation.
unsigned FinishButtonFlags(CNodeConfiguration* config, unsigned otherButtons);
// Back, Next and Finish.
void UpdateWizardFinishButton(CWizardPage& page, CNodeConfiguration* config);
// Next and Finish: the first page has no Back.
void UpdateFirstPageFinishButton(CWizardPage& page, CNodeConfiguration* config);
// Back and Finish: the last page has no Next.
void UpdateLastPageFinishButton(CWizardPage& page, CNodeConfiguration* config);
