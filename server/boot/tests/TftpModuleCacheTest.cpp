// Module data is decrypted once per file version and shared while transfers use it.
#include "TftpFile.h"
#include "TftpFixture.h"

#include <fcntl.h>

namespace {

using TftpModuleCopies = TftpFixture;

TEST_F(TftpModuleCopies, TransfersOfOneVersionShareOneCopyAndANewVersionGetsItsOwn)
{
    const Bytes first = WriteModule("video.mod", "ModID\tvideo\n", Pattern(7000, 3));
    CTftpModuleCache cache;
    const auto open = [this] { return CUniqueFd(::open((install + "video.mod").c_str(), O_RDONLY | O_CLOEXEC)); };
    const CTftpModuleCache::Data a = cache.Get(install + "video.mod", open());
    const CTftpModuleCache::Data b = cache.Get(install + "video.mod", open());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(*a == first);

    // Rewritten in place: a new version, while the old copy stays whole for those still sending it.
    const Bytes second = WriteModule("video.mod", "ModID\tvideo 2\n", Pattern(9000, 4));
    const CTftpModuleCache::Data c = cache.Get(install + "video.mod", open());
    ASSERT_TRUE(c);
    EXPECT_NE(c.get(), a.get());
    EXPECT_TRUE(*c == second);
    EXPECT_TRUE(*a == first);

    // A file that does not decrypt gives nothing.
    WriteFile("video.mod", Pattern(3000, 5));
    EXPECT_FALSE(cache.Get(install + "video.mod", open()));
}

}  // namespace
