// Installed files judged by name and first bytes. The input is a name line, then the file's bytes.
// The open file and the same bytes read whole get one verdict, and bytes past the sixteenth never
// change it.
#include "FuzzCheck.h"
#include "SecretFile.h"
#include "platform/UniqueFd.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* const end = data + size;
    const uint8_t* const newline = std::find(data, end, uint8_t('\n'));
    const std::string name(data, newline);
    const std::vector<uint8_t> content(newline == end ? end : newline + 1, end);

    const bool secret = IsSecretContent(content, name);
    const bool byStart = IsDatabaseFileStart(content.data(), content.size());
    FUZZ_CHECK(byStart == IsDatabaseFileStart(content.data(), std::min<size_t>(content.size(), 16)));
    FUZZ_CHECK(!byStart || secret);

    const CUniqueFd fd(memfd_create("secret", 0));
    if (fd.Get() < 0 || write(fd.Get(), content.data(), content.size()) != ssize_t(content.size())) return 0;
    FUZZ_CHECK(IsSecretFile(fd.Get(), name) == secret);
    return 0;
}
