// Reads of one setting from many threads at once, beside the floor of a look-up in a map of the
// same values that no other thread shares: what the settings in memory cost over a bare look-up.
// Arg 0 reads a file in an existing folder, arg 1 a path whose folder does not exist.
#include "platform/Settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

const std::string& SettingsFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("bench_settings_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "brevane.conf") << "[Corviskline]\nLogOutput=0x1E\nTftpPort=4900\n";
        return path.string();
    }();
    return folder;
}

void BM_GetSettingInt(benchmark::State& state)
{
    if (state.thread_index() == 0)
        SetSettingsPath(SettingsFolder() + (state.range(0) == 0 ? "/brevane.conf" : "/missing/brevane.conf"));
    for (auto _ : state) benchmark::DoNotOptimize(GetSettingInt("TftpPort", 0));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) SetSettingsPath("");
}
BENCHMARK(BM_GetSettingInt)->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

void BM_MapLookupFloor(benchmark::State& state)
{
    const std::map<std::string, std::string> values{{"logoutput", "0x1E"}, {"tftpport", "4900"}};
    for (auto _ : state)
    {
        const auto found = values.find("tftpport");
        benchmark::DoNotOptimize(std::stoll(found->second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapLookupFloor)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
