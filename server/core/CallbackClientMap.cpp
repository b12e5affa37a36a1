/*
 * Keeps a list of cookies under each table name and finds the tables of one cookie by walking the
 * whole map, as there is no index by cookie.
 */
#include "CallbackClientMap.h"

void CCallbackClientMap::AddCookie(const std::string& table, uint32_t cookie)
{
    std::lock_guard guard(m_mutex);
    m_tables[table].Add(cookie);
}

void CCallbackClientMap::RemoveCookieFromTable(const std::string& table, uint32_t cookie)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_tables.find(table);
    // An unknown table is left alone; looking it up with [] would have added an empty entry.
    if (it == m_tables.end()) return;
    it->second.Remove(cookie);
    if (it->second.GetCount() == 0) m_tables.erase(it);
}

void CCallbackClientMap::RemoveCookie(uint32_t cookie)
{
    std::lock_guard guard(m_mutex);
    for (auto& [table, cookies] : m_tables) cookies.Remove(cookie);
}

void CCallbackClientMap::GetTablesOfCookie(uint32_t cookie, std::vector<std::string>& tables)
{
    std::lock_guard guard(m_mutex);
    tables.clear();
    for (const auto& [table, cookies] : m_tables)
        if (cookies.Find(cookie) >= 0) tables.push_back(table);
}

void CCallbackClientMap::RemoveAll()
{
    std::lock_guard guard(m_mutex);
    m_tables.clear();
}
