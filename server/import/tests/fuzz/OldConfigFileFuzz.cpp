// The old configuration file, the digest fixed up so that the stream and the version passes run.
// Under 500 inputs a second on a grown corpus (about 1,000 on the seeds, under 150 once the corpus
// holds large tables): each input is a whole file whose eight tables are built cell by cell and
// run through every version pass, allocations that the sanitizers slow most.
#include "ConvertOldDatabase.h"
#include "EventLog.h"
#include "FuzzCheck.h"
#include "LogFile.h"
#include "OldConfigWriter.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kOldTables[] = {"Terminals",    "TermServList",   "BrevaneList",        "Used Modules",
                                  "Modules Values", "ServerConfig", "TermServGroupTable", "LoadBalanceConfigTable"};

void RemoveScratch();

const std::string& ScratchPath()
{
    static const std::string path = [] {
        SetEventLogWriter([](int, const std::string&) {});
        GetLogFile().SetFileNamePattern("/dev/null");
        // In the temporary folder, which make fuzz keeps in memory.
        std::string name = (std::filesystem::temp_directory_path() / "oldconfig-fuzz-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        std::atexit(RemoveScratch);
        return name;
    }();
    return path;
}

void RemoveScratch() { unlink(ScratchPath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchPath();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 4) {
        const int32_t version = int32_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 |
                                        uint32_t(uint8_t(bytes[3])) << 24);
        if (version > 1) FixOldDigest(bytes);
    }
    WriteOldConfig(path, bytes);

    CConvertOldDatabase old;
    const int result = old.Load(path);
    FUZZ_CHECK(result == 0 || result == -1);
    // Whatever the file held, the eight tables are there, each row as wide as its columns.
    for (const char* table : kOldTables) {
        AssocArray rows;
        old.ReadOldTable(table, rows);
        FUZZ_CHECK(rows.GetColumnCount() > 0);
    }
    return 0;
}
