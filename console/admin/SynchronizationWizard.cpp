/*
 * Puts three pages over one shared CSyncData, so what the first page connects is what the later
 * pages show. A page carries header numbers, and the sheet looks their texts up in one fixed
 * table.
 */
#include "SynchronizationWizard.h"

#include "HeaderTexts.h"
#include "SyncData.h"

namespace {

const HeaderText kHeaders[] = {
    {187, "Corviskline Server Configuration Synchronization"},
    {188, "Select a Corviskline Server to be the source of the configuration, and select one or more Corviskline "
          "Servers to receive the configuration."},
    {189, "Corviskline Server Configuration Differences"},
    {190, "These are the differences between the source  configuration and the target configuration"},
    {191, "Corviskline Server Configuration Synchronization"},
    {192, "Select \"Finish\" to start the synchronization."},
};

}  // namespace

CSynchronizationWizard::CSynchronizationWizard(CSyncData& data, const std::string& caption, QWidget* parent)
    : CWizardSheet(caption, parent, 0), m_configuration(data), m_differences(data), m_preview(data)
{
    // The differences page is added even when it is not wanted; the first page's Next then skips
    // it by returning the preview's dialog id.
    AddPage(m_configuration);
    AddPage(m_differences);
    AddPage(m_preview);
}

std::string CSynchronizationWizard::HeaderText(int number) const { return FindHeaderText(kHeaders, number); }
