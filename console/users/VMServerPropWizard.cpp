/*
 * Runs a one-page wizard that edits the caller's record in place. The wizard and its page both
 * hold a reference to the record, so it must outlive them.
 */
#include "VMServerPropWizard.h"

#include "HeaderTexts.h"
#include "VCenterIds.h"
#include "VMServerPropWizardName.h"

namespace {

const HeaderText kVMServerHeaders[] = {
    {IDS_VM_SERVER_NAME_TITLE, "Virtual Machine Host Name"},
    {IDS_VM_SERVER_NAME_SUBTITLE, "Enter VM Host name and IP Address"},
};

} // namespace

CVMServerPropWizard::CVMServerPropWizard(CVMServerPropertyTable& record, const std::string& caption, QWidget* parent,
                                         int, unsigned startPage)
    : CWizardSheet(caption, parent, startPage), Record(record),
      m_pName(std::make_unique<CVMServerPropWizardName>(record))
{
    // The page is passed by reference and stays owned by m_pName.
    AddPage(*m_pName);
}

// Defined here because deleting the page needs its complete type.
CVMServerPropWizard::~CVMServerPropWizard() = default;

std::string CVMServerPropWizard::HeaderText(int number) const { return FindHeaderText(kVMServerHeaders, number); }
