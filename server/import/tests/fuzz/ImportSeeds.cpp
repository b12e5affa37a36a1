// Writes the seeds of the old configuration file target: files of each version the reader tells
// apart, with every old table and the cells the version passes act on.
#include "OldConfigWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<OldTable> SampleTables()
{
    return {
        {"Terminals",
         {"Name", "TermID", "MAC", "Model", "GROUP", "ICASERVER", "USERNAME", "PUBAPP", "BREVANE", "USE_SERVER_GROUPS"},
         {{"Hall", "4", "GROUP", "GROUP", "NONE", "ts1", "op", "NO", "bv1", "NO"},
          {"T1", "7", "00:11:22:33:44:55", "RK", "Hall", "~ts1;10.0.0.5", "~op", "NO", "~bv1", "~YES"},
          {"T2", "8", "00:11:22:33:44:56", "RK", "Lost", "ts2", "~who", "YES", "", "YES"}}},
        {"TermServList", {"SERVERID", "TERMSERVNAME", "TERMSERVIP"}, {{"", "10.0.0.9", ""}, {"", "ts3", "1.2.3.4"}}},
        {"BrevaneList", {"BREVANENAME", "BREVANEIP"}, {{"bv2", "10.0.0.2"}}},
        {"Used Modules", {"ModID", "TermID", "InstID", "Use"}, {{"Audio", "4", "1", "YES"}, {"Audio", "7", "1", "NO"}}},
        {"Modules Values", {"TermID", "InstID", "PropName", "PropValue"}, {{"4", "1", "Volume", "3"}}},
        {"ServerConfig", {"MessageTerminals", "EnableMulticast"}, {{"T1;T2", "NO"}}},
        {"TermServGroupTable", {"GroupId", "GroupName", "TerminalServers"}, {{"1", "Line", "ts1;10.0.0.9"}}},
        {"LoadBalanceConfigTable", {"GroupId", "CPUWeight"}, {{"1", "2.5"}}},
        {"Extra", {"A"}, {{"x"}}},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    // The one argument is the corpus folder; the seeds go into its subfolder OldConfigFile.
    if (argc < 2) return 2;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "OldConfigFile";
    std::filesystem::create_directories(folder);
    // Version 1 has no digest; 2, 3 and 4 each run one pass fewer than the one before; 13 stands
    // for those that run none.
    for (int version : {1, 2, 3, 4, 13})
        WriteOldConfig((folder / ("version-" + std::to_string(version))).string(), OldConfigBytes(version, SampleTables()));
    // One byte short of the ten that pass the reader's length test.
    WriteOldConfig((folder / "nine-bytes").string(), std::string("\x02\0\0\0abcde", 9));
    return 0;
}
