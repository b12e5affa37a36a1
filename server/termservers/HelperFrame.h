#pragma once
// Frames between the server and its terminal-server helper: a 4-byte big-endian length, then that
// many bytes of JSON. A frame longer than 16 MiB or a length of 0 is bad.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t kMaxHelperFrame = 16u * 1024 * 1024;

std::string EncodeHelperFrame(std::string_view payload);

class CHelperFrameReader
{
public:
    enum class State
    {
        NeedMore,
        Frame,
        Bad,
    };

    // Takes the bytes read so far; never holds more than one frame's bytes.
    State Feed(const uint8_t* data, size_t size, size_t& used);
    // The payload of the frame just completed.
    const std::string& Payload() const { return m_payload; }
    void Reset();

private:
    uint8_t m_header[4] = {};
    size_t m_headerBytes = 0;
    uint32_t m_length = 0;
    std::string m_payload;
};
