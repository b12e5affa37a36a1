// The segment walk of a decrypted firmware buffer: any bytes are cut or refused, never read past.
#include "FirmwareImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(data, data + size);
    FirmwareImage image;
    const int code = SplitFirmware(buffer, size, image);
    if (code != 0 && code != -1 && code != -2) std::abort();
    if (code != 0) return 0;
    const int64_t end = int64_t(image.buffer.size());
    if (image.imageLength != end - int64_t(kFirmwareVersionBlock)) std::abort();
    if (image.kernelLength < 0 || image.ramdiskLength < 0) std::abort();
    if (image.kernelLength && int64_t(image.kernelOffset) + image.kernelLength > end) std::abort();
    if (image.ramdiskLength && int64_t(image.ramdiskOffset) + image.ramdiskLength > end) std::abort();
    return 0;
}
