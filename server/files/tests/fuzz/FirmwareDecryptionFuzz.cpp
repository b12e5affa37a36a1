// Pass-phrase-encrypted firmware and module files.
// Slow by nature: every input whose first 32 bytes are a point of the curve costs one multiplication
// of that point by the pass phrase's key (hundreds of field inversions, tens of milliseconds in the
// fuzzing build), so the target runs far under 500 inputs a second with no set-up in its loop.
#include "FuzzCheck.h"
#include "PassPhrases.h"
#include "PegwitDecrypt.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FilePtr file(std::tmpfile());
    std::fwrite(data, 1, size, file.get());
    std::rewind(file.get());
    std::vector<uint8_t> buffer;
    size_t length = 0;
    const int rc = PegwitDecryptFile(std::move(file), buffer, length, kDefaultFirmwarePassPhrase);
    FUZZ_CHECK(rc == 0 || rc == 1);
    // The buffer is the file's length, never more.
    FUZZ_CHECK(buffer.size() <= size && length <= size);
    return 0;
}
