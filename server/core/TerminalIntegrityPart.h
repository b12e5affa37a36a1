#pragma once
// The start-up check of every terminal against its model and the installed modules.
#include "ServerParts.h"

class CTerminalIntegrityPart final : public ITerminalIntegrity
{
public:
    void CheckTerminalIntegrity(CDBThread& database) override;
};
