#include "VMWarePart.h"

#include "BVDBMgr.h"
#include "LocalCallback.h"

void CVMWarePart::Start(CDBThread& database)
{
    m_manager.SetDatabaseThread(&database);
    m_manager.Start(true);
}

bool CVMWarePart::HasNameServer() { return m_server.HasNameServer(); }

void CVMWarePart::RegisterChanges(const std::shared_ptr<CMessageQueue>& window, UINT message, const std::string& table)
{
    GetLocalCallback().RegisterWindow(window, message, table);
}

void CVMWarePart::UnregisterChanges(const CMessageQueue* window) { GetLocalCallback().UnregisterWindow(window); }
