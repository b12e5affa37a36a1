#include "TclWire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

// The first step of a body's growth; each later step doubles what arrived.
constexpr size_t kWireChunkBytes = 64 * 1024;

void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool GetU32(const std::string& in, size_t& position, uint32_t& value)
{
    if (in.size() - position < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(static_cast<uint8_t>(in[position + i])) << (8 * i);
    position += 4;
    return true;
}

// Reads exactly n bytes before the deadline.
WireRead ReadExactly(int fd, char* buffer, size_t n, std::chrono::steady_clock::time_point deadline, bool timed)
{
    size_t done = 0;
    while (done < n) {
        int waitMs = -1;
        if (timed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return WireRead::TimedOut;
            waitMs = static_cast<int>(std::min<int64_t>(left.count(), 60000));
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return WireRead::Closed;
        if (ready == 0) continue;
        const ssize_t got = recv(fd, buffer + done, n - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return WireRead::Closed;
        done += static_cast<size_t>(got);
    }
    return WireRead::Ok;
}

}  // namespace

bool WriteWireMessage(int fd, const TclWireMessage& message)
{
    std::string body(1, message.kind);
    for (const std::string& field : message.fields) {
        PutU32(body, static_cast<uint32_t>(field.size()));
        body += field;
    }
    if (body.size() > kMaxWireMessageBytes) return false;
    std::string frame;
    PutU32(frame, static_cast<uint32_t>(body.size()));
    frame += body;
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

WireRead ReadWireMessage(int fd, TclWireMessage& message, int timeoutMs)
{
    const bool timed = timeoutMs >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
    char header[4];
    if (const WireRead r = ReadExactly(fd, header, sizeof header, deadline, timed); r != WireRead::Ok) return r;
    uint32_t length = 0;
    size_t position = 0;
    GetU32(std::string(header, sizeof header), position, length);
    if (length == 0 || length > kMaxWireMessageBytes) return WireRead::Closed;
    // The body grows as its bytes arrive: a length alone reserves nothing.
    std::string body;
    while (body.size() < length) {
        const size_t had = body.size();
        body.resize(had + std::min<size_t>(length - had, std::max<size_t>(had, kWireChunkBytes)));
        if (const WireRead r = ReadExactly(fd, body.data() + had, body.size() - had, deadline, timed); r != WireRead::Ok)
            return r;
    }
    message.kind = body[0];
    message.fields.clear();
    position = 1;
    while (position < body.size()) {
        uint32_t size = 0;
        if (!GetU32(body, position, size) || body.size() - position < size) return WireRead::Closed;
        message.fields.push_back(body.substr(position, size));
        position += size;
    }
    return WireRead::Ok;
}
