#include "TerminalIdByMac.h"

#include "BoundStatement.h"

int64_t FindTerminalIdByMac(CDBThread& db, const std::string& mac)
{
    const std::string id = SelectText(db, "Select TerminalId from Terminals where Attribute = 'MAC' and Value = ?", {mac});
    return id.empty() ? -1 : std::stoll(id);
}
