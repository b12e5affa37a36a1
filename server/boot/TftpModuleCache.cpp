/*
 * Lets transfers of the same file version share one decrypted copy. Get finds or creates the Entry
 * under the mutex but decrypts outside it, so that only requests for that version wait.
 */
#include "TftpModuleCache.h"

#include "ModuleData.h"

#include <cstdio>

struct CTftpModuleCache::Entry
{
    std::once_flag decrypted;
    std::vector<uint8_t> bytes;
    bool ok = false;
};

CTftpModuleCache::Data CTftpModuleCache::Get(const std::string& path, CUniqueFd file, const struct stat& status)
{
    const Key key{path,
                  uint64_t(status.st_dev),
                  uint64_t(status.st_ino),
                  int64_t(status.st_size),
                  int64_t(status.st_mtim.tv_sec),
                  int64_t(status.st_mtim.tv_nsec),
                  int64_t(status.st_ctim.tv_sec),
                  int64_t(status.st_ctim.tv_nsec)};
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        // Without this, keys of versions no longer in use would pile up.
        std::erase_if(m_entries, [](const auto& item) { return item.second.expired(); });
        std::weak_ptr<Entry>& slot = m_entries[key];
        entry = slot.lock();
        if (!entry) {
            entry = std::make_shared<Entry>();
            slot = entry;
        }
    }
    std::call_once(entry->decrypted, [&] {
        FilePtr stream(fdopen(file.Get(), "rb"));
        if (!stream) return;
        // The stream owns the descriptor from here; keeping it in file too would close it twice.
        file.Release();
        entry->ok = DecryptModuleData(std::move(stream), entry->bytes);
    });
    // A failed entry goes with its last waiting request, so a later one tries again.
    if (!entry->ok) return nullptr;
    // Points at the bytes but keeps the whole Entry alive.
    return Data(entry, &entry->bytes);
}
