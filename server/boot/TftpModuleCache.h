#pragma once
// Decrypted module data, one read-only copy per version of a module file (its path, inode, size
// and times), shared by every transfer of that version and freed when the last one ends.
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class CTftpModuleCache
{
public:
    using Data = std::shared_ptr<const std::vector<uint8_t>>;

    // The data part of the open module file, whose fstat status is given; null when it does not
    // decrypt. Requests for the same version wait for one decryption.
    Data Get(const std::string& path, CUniqueFd file, const struct stat& status);

private:
    struct Entry;
    using Key = std::tuple<std::string, uint64_t, uint64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;

    std::mutex m_mutex;
    std::map<Key, std::weak_ptr<Entry>> m_entries;
};
