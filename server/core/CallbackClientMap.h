#pragma once
// The tables each console registered for change events: table name (compared exactly, case
// included) to the cookies of the consoles that want its rows. Every operation takes the map's
// recursive mutex.
#include "CookieArray.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CCallbackClientMap
{
public:
    // A cookie already in the table's list is not added twice.
    void AddCookie(const std::string& table, uint32_t cookie);
    // Drops the table's entry once its list is empty.
    void RemoveCookieFromTable(const std::string& table, uint32_t cookie);
    // From every list; lists left empty stay.
    void RemoveCookie(uint32_t cookie);
    // Empties the list, then appends the tables whose lists hold the cookie, in the map's order.
    void GetTablesOfCookie(uint32_t cookie, std::vector<std::string>& tables);
    void RemoveAll();

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
    std::map<std::string, CCookieArray> m_tables;
};
