#pragma once
// The editable configuration of one terminal group: a terminal whose attributes it may impose
// on its members.
#include "TerminalConfiguration.h"

class CGroupConfiguration : public CTerminalConfiguration
{
public:
    CGroupConfiguration(CServer* server, int64_t parentId);
    CGroupConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId);

    void SetParentId(int64_t groupId) override;
    bool Validate(std::string* message, bool skip) override;
    bool SaveWithUI(QWidget* window) override;
    std::string GetDefaultMac() override;
};
