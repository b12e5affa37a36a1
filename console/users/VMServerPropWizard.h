#pragma once
// The one-page wizard of a vCenter server record. At 12325 the caller saves the record.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CVMServerPropertyTable;
class CVMServerPropWizardName;

class CVMServerPropWizard : public CWizardSheet
{
public:
    // The kind is the tree node's and is not used.
    CVMServerPropWizard(CVMServerPropertyTable& record, const std::string& caption, QWidget* parent, int kind = 0,
                        unsigned startPage = 0);
    ~CVMServerPropWizard() override;

    std::string HeaderText(int number) const override;

    CVMServerPropertyTable& Record;
    std::unique_ptr<CVMServerPropWizardName> m_pName;
};
