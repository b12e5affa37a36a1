#include "HelperFrame.h"

#include <algorithm>

std::string EncodeHelperFrame(std::string_view payload)
{
    const auto length = static_cast<uint32_t>(payload.size());
    std::string frame;
    frame.reserve(4 + payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
    frame.append(payload);
    return frame;
}

void CHelperFrameReader::Reset()
{
    m_headerBytes = 0;
    m_length = 0;
    m_payload.clear();
}

CHelperFrameReader::State CHelperFrameReader::Feed(const uint8_t* data, size_t size, size_t& used)
{
    used = 0;
    while (m_headerBytes < 4)
    {
        if (used == size) return State::NeedMore;
        m_header[m_headerBytes++] = data[used++];
        if (m_headerBytes == 4)
        {
            m_length = (uint32_t(m_header[0]) << 24) | (uint32_t(m_header[1]) << 16) | (uint32_t(m_header[2]) << 8) |
                       m_header[3];
            if (m_length == 0 || m_length > kMaxHelperFrame) return State::Bad;
        }
    }
    const size_t take = std::min<size_t>(size - used, m_length - m_payload.size());
    m_payload.append(reinterpret_cast<const char*>(data + used), take);
    used += take;
    return m_payload.size() == m_length ? State::Frame : State::NeedMore;
}
