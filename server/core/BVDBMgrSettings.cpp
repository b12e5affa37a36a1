/*
 * Reads single settings from the cached row under the manager's lock, copying the value out before
 * unlocking; without a row, both questions are answered with no.
 */
#include "BVDBMgr.h"

#include "Atoi.h"

namespace {

// The cached settings row's column, "" without a row.
std::string CachedSetting(CBVDBMgr& manager, const char* column)
{
    manager.Lock();
    const std::string value = manager.SettingsCache.GetRowCount() > 0 ? manager.SettingsCache.GetString(0, column) : "";
    manager.Unlock();
    return value;
}

}  // namespace

bool CBVDBMgr::HasNameServer()
{
    return !CachedSetting(*this, "NameServer").empty();
}

bool CBVDBMgr::GetAutoSync()
{
    return Atoi64(CachedSetting(*this, "AutoSync")) != 0;
}
