/*
 * Follows a firmware file from its encrypted form to the bytes served under a name. LoadFirmware
 * decrypts the file, splits it into segments, puts the result in the store and records path and
 * version in ServerProperties; a CFirmwareReader then looks up the whole image, the kernel or the
 * ramdisk. Failed loads and installs must leave the earlier state untouched. The last two tests
 * use the store alone, to check that readers and a replacing load exclude each other.
 */
#include "FilesFixture.h"
#include "FirmwareImage.h"
#include "FirmwareStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The lengths all differ, so a wrongly chosen segment shows by its size. Counted from 0, segments
// 2 to 4 form the kernel, 300 + 400 + 500 = 1200 bytes, and segment 5 is the ramdisk with 600.
const std::vector<uint32_t> kSegments = {100, 200, 300, 400, 500, 600};

class FirmwareTest : public FilesFixture
{
protected:
    // Encrypts the plaintext with the default pass phrase, so the result is a file that
    // LoadFirmware can decrypt.
    std::string Write(const std::string& name, const Bytes& plain)
    {
        const std::string path = folder.File(name);
        WriteFileBytes(path, maker.File(plain));
        return path;
    }
    std::vector<std::string> Properties()
    {
        return Rows("select Property, Value from ServerProperties where Property like 'Firmware%' order by Property");
    }
    struct Served {
        bool loaded;
        Bytes data;
    };
    // The bytes are copied while the reader still holds its count; a pointer kept past that could
    // outlive the image it points into. Empty data stands for a name with nothing to serve.
    Served Serve(const std::string& name)
    {
        CFirmwareReader reader(files->Firmware(), name, 100);
        EXPECT_TRUE(reader.Acquired());
        return {reader.Loaded(), reader.Data() ? Bytes(reader.Data(), reader.Data() + reader.Length()) : Bytes{}};
    }

    pegwit_test::PegwitFileMaker maker{kDefaultFirmwarePassPhrase};
};

TEST_F(FirmwareTest, LinuxImageServesKernelAndRamdisk)
{
    // An empty store still grants its lock, so the reader is acquired but has nothing loaded.
    EXPECT_FALSE(Serve("firmware.vyx").loaded);
    // Vendor words 3 and segment extensions of 2 words: headers 24 bytes apart from offset 28.
    const Bytes plain = FirmwarePlain("4.1.7", "DOS linux", kSegments, 3, 2);
    const std::string path = Write("firmware.vyx", plain);
    std::string error;
    ASSERT_EQ(files->LoadFirmware(path, config, error), 0) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Properties(), (std::vector<std::string>{"Firmware|" + path, "FirmwareVersion|4.1.7"}));

    // Names are matched without regard to letter case.
    const Served image = Serve("FIRMWARE.VYX");
    EXPECT_TRUE(image.loaded);
    // The whole image is the encrypted file's length less 20, past the plaintext's end.
    EXPECT_EQ(image.data.size(), fs::file_size(path) - 20);
    // The image begins at byte 20 of the plaintext. Only the part that the plaintext covers is
    // compared, not the bytes after it.
    EXPECT_TRUE(std::equal(plain.begin() + 20, plain.end(), image.data.begin()));

    Bytes kernel(300, 0xA2);
    kernel.insert(kernel.end(), 400, 0xA3);
    kernel.insert(kernel.end(), 500, 0xA4);
    EXPECT_EQ(Serve("firmware.vyx.kernel").data, kernel);
    EXPECT_EQ(Serve("Firmware.Vyx.Ramdisk").data, Bytes(600, 0xA5));
    EXPECT_EQ(files->Firmware().KernelLength(), 1200);
    EXPECT_EQ(files->Firmware().RamdiskLength(), 600);
    EXPECT_FALSE(Serve("firmware.vyx.other").data.size());
}

TEST_F(FirmwareTest, DosImageIsServedWhole)
{
    const std::string path = Write("dos.vyx", FirmwarePlain("DOS 2", "MS-DOS", {64}));
    std::string error;
    ASSERT_EQ(files->LoadFirmware(path, config, error), 0);
    // The one segment has just 64 bytes, so a larger result shows that the image was not cut down
    // to it.
    EXPECT_GT(Serve("firmware.vyx").data.size(), 512u);
    EXPECT_TRUE(Serve("firmware.vyx.kernel").data.empty());
    EXPECT_TRUE(Serve("firmware.vyx.ramdisk").data.empty());
    EXPECT_EQ(files->Firmware().KernelLength(), 0);
}

TEST_F(FirmwareTest, FailedLoadsKeepStoreAndRows)
{
    const std::string good = Write("good.vyx", FirmwarePlain("1.0", "linux", kSegments));
    std::string error;
    ASSERT_EQ(files->LoadFirmware(good, config, error), 0);
    const auto rows = Properties();
    const Bytes kernel = Serve("firmware.vyx.kernel").data;

    Bytes badMagic = FirmwarePlain("2.0", "linux", kSegments);
    // One changed bit behind the first 20 bytes leaves encryption and length intact, so the load
    // gets past decryption and fails on the format.
    badMagic[20] ^= 1;
    Bytes pastData = FirmwarePlain("2.0", "linux", kSegments);
    pastData.resize(pastData.size() - 700);  // the ramdisk is cut off
    WriteFileBytes(folder.File("short.vyx"), Bytes(15, 1));
    // Twice 2 GiB, sparse: refused by its length before anything is read.
    const std::string huge = folder.File("huge.vyx");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // 1 << 31 is 2147483648, one more than a signed 32-bit length can hold. The cast to off_t
        // keeps the shift from overflowing an int.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);
        ::close(fd);
    }
    // The code tells apart what the message does not: -1 and -2 both read "Bad file format". The
    // -2 case spells "Linux" with a capital, which does not count as the vendor word.
    const struct {
        const char* what;
        std::string path;
        int code;
        const char* error;
    } cases[] = {
        {"missing", folder.File("missing.vyx"), -4, "Unabled to open firmware file"},
        {"under 16 bytes", folder.File("short.vyx"), -3, "Firmware Decryption failed"},
        {"2 GiB", huge, -3, "Firmware Decryption failed"},
        {"not encrypted", good + "plain", -3, "Firmware Decryption failed"},
        {"bad magic", Write("magic.vyx", badMagic), -1, "Bad file format"},
        {"segment past the data", Write("past.vyx", pastData), -1, "Bad file format"},
        {"five segments", Write("five.vyx", FirmwarePlain("2.0", "linux", {1, 2, 3, 4, 5})), -1, "Bad file format"},
        {"no vendor word", Write("none.vyx", FirmwarePlain("2.0", "Linux", kSegments)), -2, "Bad file format"},
    };
    // The table above holds only this file's path, so the file has to be written before the loop,
    // or the case would end as a missing file with -4.
    WriteFileBytes(good + "plain", FirmwarePlain("2.0", "linux", kSegments));
    for (const auto& c : cases) {
        // Cleared for each case, so the log must then hold exactly the one entry of this load.
        eventLog.clear();
        error.clear();
        EXPECT_EQ(files->LoadFirmware(c.path, config, error), c.code) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // A missing file is what a new install folder has: the line says so.
        const std::string event = c.code == -4 ? "Unable to open firmware file '" + c.path +
                                                     "'. There is none yet, as expected in a new install folder: "
                                                     "terminals boot once firmware is installed (Install > Firmware "
                                                     "in Corviskline)."
                                               : "Unable to load firmware '" + c.path + "'. Error code " +
                                                     std::to_string(c.code);
        EXPECT_EQ(eventLog, std::vector<std::string>{event}) << c.what;
        EXPECT_EQ(Properties(), rows) << c.what;
        EXPECT_EQ(Serve("firmware.vyx.kernel").data, kernel) << c.what;
    }
}

TEST_F(FirmwareTest, InstallReplacesFileAndImage)
{
    const std::string installed = install + "firmware.vyx";
    const std::string first = Write("first.vyx", FirmwarePlain("1.0", "linux", kSegments));
    const std::string second = Write("second.vyx", FirmwarePlain("2.0", "DOS", {10}));
    std::string error;
    // The second round installs over an existing file and image, which is the replacement under
    // test.
    for (const std::string& source : {first, second}) {
        EXPECT_EQ(files->InstallFirmwareFile(source, error, false), 0);
        EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(source));
    }
    EXPECT_FALSE(fs::exists(install + "temporaryfirmware"));
    EXPECT_EQ(Properties(), (std::vector<std::string>{"Firmware|" + installed, "FirmwareVersion|2.0"}));
    // One event per successful install, in the "name: text" form that the fixture's hook builds.
    EXPECT_EQ(installEvents, std::vector<std::string>(2, "INSTALLFIRMWAREEVENT: New firmware installed"));

    Bytes bad = FirmwarePlain("3.0", "linux", kSegments);
    bad[21] ^= 1;
    // The load's own code is passed on, and the installed file, the rows and the event count stay
    // as the second install left them.
    EXPECT_EQ(files->InstallFirmwareFile(Write("bad.vyx", bad), error, false), -1);
    EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(second));
    EXPECT_EQ(Properties(), (std::vector<std::string>{"Firmware|" + installed, "FirmwareVersion|2.0"}));
    EXPECT_EQ(installEvents.size(), 2u);
    // A source that is missing gives a positive 1, apart from the negative codes of a failed load.
    EXPECT_EQ(files->InstallFirmwareFile(folder.File("missing.vyx"), error, false), 1);
}

// Readers hold a count while they look; a load swaps everything at once.
TEST(FirmwareLock, ReadersNeverSeeAMixedStore)
{
    CFirmwareStore store;
    // Segments 2 to 4 have 10, 20 and 30 times the scale, so a kernel is 60 times the scale and a
    // ramdisk 40 times.
    const auto image = [](uint32_t scale) {
        Bytes plain = FirmwarePlain(std::to_string(scale), "linux",
                                    {1, 1, 10 * scale, 20 * scale, 30 * scale, 40 * scale});
        FirmwareImage cut;
        EXPECT_EQ(SplitFirmware(plain, plain.size(), cut), 0);
        return cut;
    };
    // The store is filled before the readers start, because they count an empty one as mixed.
    store.Replace(image(1));
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!done) {
                // The kernel is segments 2 to 4 of one image: lengths and bytes must agree.
                CFirmwareReader kernel(store, "firmware.vyx.kernel");
                // The length gives the scale, and the segment borders must fit it. At scale 2 the
                // kernel has 120 bytes: byte 19 is 0xA2, byte 20 is 0xA3 and byte 119 is 0xA4. The
                // checks for the count and the scale come first, so Data() is not read without an
                // image.
                const int32_t scale = kernel.Length() / 60;
                if (!kernel.Acquired() || scale < 1 || kernel.Length() != 60 * scale ||
                    kernel.Data()[10 * scale - 1] != 0xA2 || kernel.Data()[10 * scale] != 0xA3 ||
                    kernel.Data()[kernel.Length() - 1] != 0xA4 ||
                    store.RamdiskLength() % 40 != 0)
                    ++mixed;
                ++reads;
            }
        });
    // Loads go on until the readers have looked often enough, however late they were scheduled.
    for (uint32_t round = 0; round < 50 || reads < 200; ++round) store.Replace(image(1 + round % 3));
    // The readers loop until this is set, and they use the store and counters of this scope, so
    // they are joined before the result is read.
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mixed, 0);
}

TEST(FirmwareLock, ReaderGivesUpWhileALoadHoldsEveryCount)
{
    CFirmwareStore store;
    // The optional allows the exclusive hold to be released in mid-scope with reset().
    std::optional<FirmwareLock::Exclusive> all;
    all.emplace(store.Lock());
    // This same thread holds the lock, so a reader that waited without limit would hang the test.
    CFirmwareReader reader(store, "firmware.vyx", 20);
    EXPECT_FALSE(reader.Acquired());
    all.reset();
    CFirmwareReader after(store, "firmware.vyx", 20);
    EXPECT_TRUE(after.Acquired());
    // Acquired and loaded are separate answers: the lock is free again, but nothing was ever put
    // in this store.
    EXPECT_FALSE(after.Loaded());
}

}  // namespace
