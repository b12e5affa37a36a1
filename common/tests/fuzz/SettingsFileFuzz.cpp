// The settings file, which an administrator writes by hand.
#include "FuzzCheck.h"
#include "platform/Settings.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/brevane-settings-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
    SetSettingsPath(path);
    GetSettingString("BlowfishKey", "default");
    GetSettingInt("LogOutput", 0);
    for (const auto& [name, value] : GetSettingsSection("GroupAliases"))
        FUZZ_CHECK(name.size() + value.size() <= size);
    return 0;
}
