#pragma once
// One end of a partner-server link, scripted by a test: it connects or is connected, sends any
// frame (any code, flags or payload, enciphered or not, in pieces with pauses), stalls by simply
// not reading, and reads the frames the server sends, deciphering those flagged 0x8000.
#include "PeerPayload.h"

#include <cryptopp/blowfish.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace syncpeer {

constexpr uint16_t kEncrypted = 0x8000;

struct PeerFrame
{
    uint16_t code = 0;
    uint16_t flags = 0;
    // The header's length: the plain payload length.
    uint32_t length = 0;
    // Deciphered when flagged and the peer has a receive key; the wire bytes otherwise.
    Bytes payload;
    // Bytes that followed the header on the wire (padded when enciphered).
    size_t wireBytes = 0;
};

// Blowfish on 8-byte blocks whose 32-bit halves are little-endian.
class CPeerCipher
{
public:
    explicit CPeerCipher(std::string_view key);
    void Encrypt(uint8_t* data, size_t length);
    void Decrypt(uint8_t* data, size_t length);

private:
    CryptoPP::BlowfishEncryption m_encrypt;
    CryptoPP::BlowfishDecryption m_decrypt;
};

// A listening socket on a loopback address and a port the kernel chooses.
class CPeerListener
{
public:
    explicit CPeerListener(const std::string& address = "127.0.0.1");
    ~CPeerListener();
    CPeerListener(const CPeerListener&) = delete;
    CPeerListener& operator=(const CPeerListener&) = delete;
    uint16_t Port() const { return m_port; }
    int Handle() const { return m_fd; }
    // A connection, or -1 when none came in time.
    int Accept(int timeoutMs = 5000);

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class CSyncPeer
{
public:
    CSyncPeer() = default;
    explicit CSyncPeer(int fd) : m_fd(fd) {}
    ~CSyncPeer();
    CSyncPeer(const CSyncPeer&) = delete;
    CSyncPeer& operator=(const CSyncPeer&) = delete;

    // From the local address `from` (port chosen by the kernel) to to:port.
    bool Connect(const std::string& from, const std::string& to, uint16_t port);
    int Handle() const { return m_fd; }
    void Close();

    void SetSendKey(std::string_view key) { m_send = std::make_unique<CPeerCipher>(key); }
    void SetReceiveKey(std::string_view key) { m_receive = std::make_unique<CPeerCipher>(key); }
    // A small receive buffer makes a stalled peer stall the server sooner.
    void SetReceiveBuffer(int bytes);

    // Bytes as they stand, cut in pieces of `piece` bytes (0: one piece) with a pause between them.
    bool SendBytes(const Bytes& bytes, size_t piece = 0, std::chrono::milliseconds pause = {});
    bool SendRawCode(int32_t code);
    // One frame; with `encrypt` the payload is padded to 8-byte blocks and enciphered with the
    // send key, the header keeping the plain length.
    bool Send(uint16_t code, uint16_t flags, const Bytes& payload, bool encrypt = false, size_t piece = 0,
              std::chrono::milliseconds pause = {});
    bool Send(uint16_t code, uint16_t flags, const CPeerPayload& payload, bool encrypt = false)
    {
        return Send(code, flags, payload.Get(), encrypt);
    }

    // The next frame, or nothing on time-out or a closed connection.
    std::optional<PeerFrame> Receive(int timeoutMs = 5000);
    // The next frame with that code (and, when given, that flag set), answering claims and
    // version requests as `Serve` does; frames passed over are dropped.
    std::optional<PeerFrame> ReceiveCode(uint16_t code, int timeoutMs = 5000, uint16_t withFlag = 0);
    // True when the server closed the connection within the time (frames before it are dropped).
    bool WaitClosed(int timeoutMs = 5000);
    // The frames of this code that come until the link closes (or none comes for the time).
    size_t CountUntilClosed(uint16_t code, int timeoutMs = 7000);

    // How the peer answers while it waits in ReceiveCode: requests of version 2 and claims 3 and
    // 4 (with `acceptClaims`); a response to version requests.
    bool autoAnswer = true;
    bool acceptClaims = true;
    uint32_t version = 4;
    // The key a key challenge (message 22 carrying a challenge) is answered with; empty: no answer.
    std::string proofKey = "qzrbtamhewpydfsx";

private:
    bool ReadExactly(uint8_t* at, size_t n, std::chrono::steady_clock::time_point deadline);
    bool Serve(const PeerFrame& frame);

    int m_fd = -1;
    std::unique_ptr<CPeerCipher> m_send;
    std::unique_ptr<CPeerCipher> m_receive;
};

// The claims a peer sends at the start of a link.
CPeerPayload UpTime(double days);
// The answer to a key challenge: the challenge as 8 little-endian bytes, enciphered with the key.
uint64_t KeyProof(std::string_view key, uint64_t challenge);

}  // namespace syncpeer
