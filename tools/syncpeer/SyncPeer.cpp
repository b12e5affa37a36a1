#include "SyncPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace syncpeer {

namespace {

using Clock = std::chrono::steady_clock;

void SwapHalves(uint8_t* block)
{
    std::reverse(block, block + 4);
    std::reverse(block + 4, block + 8);
}

sockaddr_in Address(const std::string& text, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) throw std::invalid_argument("bad address " + text);
    return address;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
}

}  // namespace

CPeerCipher::CPeerCipher(std::string_view key)
{
    const auto* bytes = reinterpret_cast<const CryptoPP::byte*>(key.data());
    m_encrypt.SetKey(bytes, key.size());
    m_decrypt.SetKey(bytes, key.size());
}

void CPeerCipher::Encrypt(uint8_t* data, size_t length)
{
    for (size_t at = 0; at + 8 <= length; at += 8)
    {
        SwapHalves(data + at);
        m_encrypt.ProcessBlock(data + at);
        SwapHalves(data + at);
    }
}

void CPeerCipher::Decrypt(uint8_t* data, size_t length)
{
    for (size_t at = 0; at + 8 <= length; at += 8)
    {
        SwapHalves(data + at);
        m_decrypt.ProcessBlock(data + at);
        SwapHalves(data + at);
    }
}

CPeerListener::CPeerListener(const std::string& address)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = Address(address, 0);
    socklen_t size = sizeof local;
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&local), size) != 0 || listen(m_fd, 16) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        throw std::runtime_error("peer listener failed on " + address);
    m_port = ntohs(local.sin_port);
}

CPeerListener::~CPeerListener()
{
    if (m_fd >= 0) close(m_fd);
}

int CPeerListener::Accept(int timeoutMs)
{
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) != 1) return -1;
    return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

CSyncPeer::~CSyncPeer()
{
    Close();
}

void CSyncPeer::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool CSyncPeer::Connect(const std::string& from, const std::string& to, uint16_t port)
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    const sockaddr_in local = Address(from, 0);
    const sockaddr_in remote = Address(to, port);
    return bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
           connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

void CSyncPeer::SetReceiveBuffer(int bytes)
{
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool CSyncPeer::SendBytes(const Bytes& bytes, size_t piece, std::chrono::milliseconds pause)
{
    if (piece == 0) piece = bytes.size();
    for (size_t at = 0; at < bytes.size();)
    {
        const size_t n = std::min(piece, bytes.size() - at);
        for (size_t done = 0; done < n;)
        {
            const ssize_t sent = send(m_fd, bytes.data() + at + done, n - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        at += n;
        if (at < bytes.size() && pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}

bool CSyncPeer::SendRawCode(int32_t code)
{
    return SendBytes(termsim::EncodeRawCode(code));
}

bool CSyncPeer::Send(uint16_t code, uint16_t flags, const Bytes& payload, bool encrypt, size_t piece,
                     std::chrono::milliseconds pause)
{
    Bytes frame;
    termsim::AppendBigEndian16(frame, code);
    termsim::AppendBigEndian16(frame, flags);
    termsim::AppendBigEndian32(frame, static_cast<uint32_t>(payload.size()));
    Bytes body = payload;
    if (encrypt)
    {
        if (!m_send) return false;
        body.resize((body.size() + 7) / 8 * 8, 0);
        m_send->Encrypt(body.data(), body.size());
    }
    frame.insert(frame.end(), body.begin(), body.end());
    return SendBytes(frame, piece, pause);
}

bool CSyncPeer::ReadExactly(uint8_t* at, size_t n, Clock::time_point deadline)
{
    while (n > 0)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, RemainingMs(deadline)) != 1) return false;
        const ssize_t got = recv(m_fd, at, n, 0);
        if (got <= 0) return false;
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

std::optional<PeerFrame> CSyncPeer::Receive(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t header[termsim::kFrameHeaderSize];
    if (m_fd < 0 || !ReadExactly(header, sizeof header, deadline)) return std::nullopt;
    const termsim::FrameHeader parsed = termsim::ParseFrameHeader(header);
    PeerFrame frame{parsed.code, parsed.flags, parsed.length, {}, parsed.length};
    const bool enciphered = (frame.flags & kEncrypted) != 0;
    if (enciphered) frame.wireBytes = (size_t{frame.length} + 7) / 8 * 8;
    frame.payload.resize(frame.wireBytes);
    // Big payloads may take a while to come in full.
    const auto bodyDeadline = std::max(deadline, Clock::now() + std::chrono::seconds(30));
    if (!ReadExactly(frame.payload.data(), frame.wireBytes, bodyDeadline)) return std::nullopt;
    if (enciphered && m_receive)
    {
        m_receive->Decrypt(frame.payload.data(), frame.payload.size());
        frame.payload.resize(frame.length);
    }
    return frame;
}

bool CSyncPeer::Serve(const PeerFrame& frame)
{
    if (!autoAnswer || !(frame.flags & 0x0001)) return true;
    if (frame.code == 2) return Send(2, 0x0002, CPeerPayload().U32(version));
    if (frame.code == 3 || frame.code == 4)
        return Send(frame.code, static_cast<uint16_t>(0x0002 | (acceptClaims ? 0x0004 : 0x0008)), Bytes{});
    if (frame.code == 22 && !proofKey.empty())
    {
        CPeerReader reader(frame.payload);
        reader.U32();
        reader.U32();
        const uint64_t challenge = reader.U64();
        if (reader.ok) return Send(22, 0x0002, CPeerPayload().U64(KeyProof(proofKey, challenge)));
    }
    return true;
}

std::optional<PeerFrame> CSyncPeer::ReceiveCode(uint16_t code, int timeoutMs, uint16_t withFlag)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        auto frame = Receive(RemainingMs(deadline));
        if (!frame) return std::nullopt;
        if (frame->code == code && (withFlag == 0 || (frame->flags & withFlag))) return frame;
        if (!Serve(*frame)) return std::nullopt;
    }
}

bool CSyncPeer::WaitClosed(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[4096];
    for (;;)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, RemainingMs(deadline)) != 1) return false;
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
    }
}

size_t CSyncPeer::CountUntilClosed(uint16_t code, int timeoutMs)
{
    size_t count = 0;
    while (const auto frame = Receive(timeoutMs))
        if (frame->code == code) ++count;
    return count;
}

CPeerPayload UpTime(double days)
{
    return CPeerPayload().Double(days);
}

uint64_t KeyProof(std::string_view key, uint64_t challenge)
{
    Bytes block = CPeerPayload().U64(challenge).Get();
    CPeerCipher(key).Encrypt(block.data(), block.size());
    uint64_t proof = 0;
    for (size_t i = 0; i < 8; ++i) proof |= uint64_t{block[i]} << (8 * i);
    return proof;
}

}  // namespace syncpeer
