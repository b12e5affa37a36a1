#pragma once
// The terminal-server wizard: creates or edits one terminal server on a record its caller owns.
// It writes nothing to the server; at 12325 the caller commits the record and saves.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CServer;
class CTerminalServerData;
class CTermServWizardDataIntervals;
class CTermServWizardEntry;
class CTermServWizardLoadBalance;
class CTermServWizardName;
class CTermServWizardType;
class CTermServWizardVMList;

class CTermServWizard : public CWizardSheet
{
public:
    // The VM page joins only when the record's Type is "VirtualServer" now.
    CTermServWizard(CServer* server, CTerminalServerData* data, const std::string& caption, QWidget* parent);
    ~CTermServWizard() override;

    std::string HeaderText(int number) const override;

    CServer* Server;
    CTerminalServerData* Data;
    std::unique_ptr<CTermServWizardEntry> m_pEntry;
    std::unique_ptr<CTermServWizardVMList> m_pVMList;
    std::unique_ptr<CTermServWizardName> m_pName;
    std::unique_ptr<CTermServWizardType> m_pType;
    std::unique_ptr<CTermServWizardDataIntervals> m_pIntervals;
    std::unique_ptr<CTermServWizardLoadBalance> m_pLoad;
};
