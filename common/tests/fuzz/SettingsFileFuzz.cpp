// The settings file, which an administrator writes by hand.
#include "FuzzCheck.h"
#include "platform/Settings.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In the temporary folder, which make fuzz keeps in memory.
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "brevane-settings-fuzz-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return name;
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
