#pragma once
// The decrypted firmware file: a 20-byte version block, then a network-bootable image whose
// header (magic 0x1B031336, vendor text, segment headers) says whether it is a Linux image (kernel
// and initial ramdisk inside it) or a DOS image served whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FirmwareImage
{
    std::vector<uint8_t> buffer;  // the whole decrypted buffer
    int32_t imageLength = 0;      // from offset 20: the encrypted file's length less 20
    int32_t kernelOffset = 0;     // offsets into buffer; lengths 0 for a DOS image
    int32_t kernelLength = 0;
    int32_t ramdiskOffset = 0;
    int32_t ramdiskLength = 0;
    std::string version;
};

constexpr size_t kFirmwareVersionBlock = 20;
constexpr uint32_t kFirmwareMagic = 0x1B031336;
// The segment walk keeps at most this many headers; a Linux image needs six.
constexpr int kFirmwareMaxSegments = 10;
constexpr int kFirmwareLinuxSegments = 6;

// Opens the file with the pass phrase: 0, or -3 when the file is under 16 bytes, 2 GiB or more
// (lengths are signed 32-bit), or does not decrypt. size is the file's length.
int DecryptFirmware(const std::string& path, std::span<const uint8_t> passPhrase, std::vector<uint8_t>& buffer,
                    size_t& size);

// Cuts the decrypted buffer (size bytes, the file's length) into the image: 0 Linux or DOS,
// -1 bad magic or a header or segment outside the data, -2 neither "linux" nor "DOS". The
// image takes over the buffer only on 0.
int SplitFirmware(std::vector<uint8_t>& buffer, size_t size, FirmwareImage& image);
