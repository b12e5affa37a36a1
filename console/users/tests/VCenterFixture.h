/*
 * Supplies vCenter server records to tests, loaded over a scripted connection. NewRecord queues
 * the defaults and the schema, loads the record from them and then clears the recorded calls, so a
 * test sees only the calls it causes itself. AnswerOthers scripts the rows a duplicate check
 * compares the record with.
 */
#pragma once
// A connected scripted server (cookie 7) and the `VMServer` rows of vCenter server records.
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TableReplies.h"
#include "VMServerPropertyTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One record's rows: (attribute, value) under the id.
inline CDataTable VMServerRows(int64_t id, const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::vector<std::vector<std::string>> rows;
    // Row ids count from 1 within one record, so its second attribute is row 2, the id an update
    // of that attribute names.
    int64_t key = 1;
    for (const auto& [attribute, value] : attributes)
        rows.push_back({std::to_string(key++), std::to_string(id), attribute, value});
    return Table({"id:int", "ServerId:int", "Attribute", "Value"}, rows);
}

inline std::string VMServerSchema()
{
    return SchemaReply({{"id", "integer", 1}, {"ServerId", "integer", 0}, {"Attribute", "text", 0}, {"Value", "text", 0}});
}

class VCenterFixture : public ::testing::Test
{
protected:
    // A new record as "VMServerDefaults" gives it.
    std::unique_ptr<CVMServerPropertyTable> NewRecord(bool nameServer = false)
    {
        transport.AnswerContaining("execute", "VMServerDefaults",
                                   ExecReply(VMServerRows(-1, {{"Type", "VMWare"}, {"SubType", "VCenter"}, {"Name", ""},
                                                               {"IPAddress", ""}, {"Port", "0"}, {"Username", ""},
                                                               {"Password", ""}})));
        transport.AnswerContaining("SqlQuery", "table_info", VMServerSchema());
        auto record = std::make_unique<CVMServerPropertyTable>(&server, nameServer);
        record->LoadDefaults();
        transport.ClearCalls();
        return record;
    }

    // The other records' names and addresses as the duplicate check reads them.
    void AnswerOthers(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        // The rows belong to server 2, an id different from the -1 of a new record.
        transport.AnswerContaining("SqlQuery", "FROM VMServer WHERE", RowsReply(VMServerRows(2, rows)));
    }

    // The order of these members matters: transport is set from server and factory, so both must
    // be declared, and thus built, before it.
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport& transport = ConnectScripted(server, factory);
};
