// The segment walk of a decrypted firmware buffer: any bytes are cut or refused, never read past,
// and what is cut lies inside the buffer.
#include "FirmwareImage.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(data, data + size);
    FirmwareImage image;
    CAllocationPeak peak;
    const int code = SplitFirmware(buffer, size, image);
    FUZZ_CHECK(code == 0 || code == -1 || code == -2);
    FUZZ_CHECK_MEMORY(peak, size, 1);
    if (code != 0) return 0;
    const int64_t end = int64_t(image.buffer.size());
    FUZZ_CHECK(image.imageLength == end - int64_t(kFirmwareVersionBlock));
    FUZZ_CHECK(image.kernelLength >= 0 && image.ramdiskLength >= 0);
    FUZZ_CHECK(int64_t(image.kernelOffset) + image.kernelLength <= end);
    FUZZ_CHECK(int64_t(image.ramdiskOffset) + image.ramdiskLength <= end);
    FUZZ_CHECK(image.version.size() < kFirmwareVersionBlock);
    return 0;
}
