#pragma once
// One vCenter server record: its attribute rows in `VMServer` (Type, SubType, Name, IPAddress,
// Port, Username, Password), its defaults, the allocation of a new id from `ObjectIdMap`, the
// checks of the wizard and the save.
#include "PropertyTable.h"

#include <memory>
#include <string>

class CVMServerPropertyTable : public CPropertyTable
{
public:
    // With a name server the Brevane server resolves names itself: no address is asked or checked.
    CVMServerPropertyTable(CServer* server, bool nameServer);
    ~CVMServerPropertyTable() override;

    void Load() override;
    // A new record first gets its id; without one nothing is sent (kCallFailed).
    int Save() override;
    // The next `ObjectIdMap` id of "VMServer", locked by this console; -1 when no row came back.
    // The arguments are the base's and are not used.
    int64_t InsertNewObject(const std::string& treeTable = {}, const std::string& parentColumn = {},
                            int64_t parentId = 0) override;
    void LoadDefaults() override;

    bool Validate(std::string& message);
    // Non-zero when the name is refused.
    int CheckName(std::string& message);
    bool IsDuplicate(std::string& message);

    bool UsesNameServer() const { return m_nameServer != 0; }

private:
    uint8_t m_nameServer;
    // The names and addresses of the other records, read at the first duplicate check.
    std::unique_ptr<CDataTable> m_others;
};
