#pragma once
// "Corviskline Configuration Synchronization": the servers (226), their differences (313, left
// out in continuous mode) and the preview (314). The pages share the synchroniser's data.
#include "ConfigurationDiff.h"
#include "SynchronizeConfiguration.h"
#include "SynchronizePreview.h"
#include "WizardSheet.h"

#include <string>

class CSyncData;

class CSynchronizationWizard : public CWizardSheet
{
public:
    CSynchronizationWizard(CSyncData& data, const std::string& caption, QWidget* parent);

    std::string HeaderText(int number) const override;

    CSynchronizeConfiguration m_configuration;
    CConfigurationDiff m_differences;
    CSynchronizePreview m_preview;
};
