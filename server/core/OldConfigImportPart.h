#pragma once
// The import of the old configuration file on the first start with a new database.
#include "ServerParts.h"

class COldConfigImportPart final : public IOldConfigImport
{
public:
    void Import(CDBThread& database, const std::string& path) override;
};
