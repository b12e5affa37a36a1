// Module data is decrypted once per file version and shared while transfers use it.
#include "TftpFile.h"
#include "TftpFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using TftpModuleCopies = TftpFixture;

TEST_F(TftpModuleCopies, TransfersOfOneVersionShareOneCopyAndANewVersionGetsItsOwn)
{
    const Bytes first = WriteModule("video.mod", "ModID\tvideo\n", Pattern(7000, 3));
    CTftpModuleCache cache;
    const auto get = [&] {
        CUniqueFd file(::open((install + "video.mod").c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status{};
        fstat(file.Get(), &status);
        return cache.Get(install + "video.mod", std::move(file), status);
    };
    const CTftpModuleCache::Data a = get();
    const CTftpModuleCache::Data b = get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(*a == first);

    // Rewritten in place: a new version, while the old copy stays whole for those still sending it.
    const Bytes second = WriteModule("video.mod", "ModID\tvideo 2\n", Pattern(9000, 4));
    const CTftpModuleCache::Data c = get();
    ASSERT_TRUE(c);
    EXPECT_NE(c.get(), a.get());
    EXPECT_TRUE(*c == second);
    EXPECT_TRUE(*a == first);

    // A file that does not decrypt gives nothing.
    WriteFile("video.mod", Pattern(3000, 5));
    EXPECT_FALSE(get());
}

}  // namespace
