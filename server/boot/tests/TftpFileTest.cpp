// Files on disk are read ahead a window at a time; every block still comes out as stored.
#include "TftpFile.h"
#include "TftpFixture.h"

#include <unistd.h>

#include <algorithm>

namespace {

using TftpFileReads = TftpFixture;

TEST_F(TftpFileReads, BlocksComeWholeAcrossReadWindowsAndAFileCutShortFailsPastItsEnd)
{
    const Bytes bytes = Pattern(100000, 7);
    WriteFile("boot.img", bytes);
    CTftpModuleCache modules;
    CTftpFirmwareUnits units;
    CTftpFile file;
    std::string path;
    ASSERT_EQ(FetchTftpFile(firmware, modules, units, 0, install, "boot.img", 100, file, path), TftpFetch::Ready);
    ASSERT_EQ(file.Length(), bytes.size());
    const auto read = [&](size_t offset, size_t count) {
        Bytes block(count);
        return file.Read(offset, count, block.data()) ? block : Bytes{};
    };
    const auto stored = [&](size_t offset, size_t count) {
        return Bytes(bytes.begin() + long(offset), bytes.begin() + long(std::min(offset + count, bytes.size())));
    };
    // Each pass starts again at the first block, as a new master's replay does.
    for (const size_t blockSize : {512, 1428, 2044}) {
        Bytes whole;
        for (size_t offset = 0; offset < bytes.size(); offset += blockSize) {
            const Bytes block = read(offset, std::min(blockSize, bytes.size() - offset));
            whole.insert(whole.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(whole == bytes) << blockSize;
    }
    EXPECT_TRUE(read(30000, 1428) == stored(30000, 1428));

    ASSERT_EQ(truncate(path.c_str(), 50000), 0);
    EXPECT_TRUE(read(60000, 1428).empty());
    EXPECT_TRUE(read(40000, 1428) == stored(40000, 1428));
    EXPECT_TRUE(read(49000, 1428).empty());
}

}  // namespace
