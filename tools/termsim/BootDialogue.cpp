#include "BootDialogue.h"

#include "SimCipher.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace termsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kAcceptedReply = 0x6;
constexpr uint16_t kRejectedReply = 0xa;
constexpr uint32_t kMostBytes = 1 << 24;

// The dialogue ends: by the terminal (a script ran out) or by the server (it closed).
struct DialogueEnd : std::runtime_error
{
    DialogueEnd(const std::string& what, bool byServer) : std::runtime_error(what), serverClosed(byServer) {}
    bool serverClosed;
};

class CBootTerminal
{
public:
    CBootTerminal(const SimOptions& options, const BootScript& script, BootResult& result)
        : m_options(options), m_script(script), m_result(result), m_random(std::random_device{}())
    {
    }

    void Run()
    {
        Connect();
        SendBytes(EncodeRawCode(m_script.openingCode));
        ExpectRawCode(50);
        SendBytes(EncodeRawString(m_script.mac));
        ExpectRawCode(48);
        SendBytes(EncodeRawString(m_script.protocolText));
        if (m_script.messageProtocol)
            RunMessageDialogue();
        else
            RunRawDialogue();
    }

private:
    void Connect()
    {
        m_fd = CUniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (m_fd.Get() < 0) throw DialogueEnd("socket failed", false);
        const timeval timeout{m_options.receiveTimeoutMs / 1000, (m_options.receiveTimeoutMs % 1000) * 1000};
        setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int on = 1;
        setsockopt(m_fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_options.port);
        inet_pton(AF_INET, m_options.serverAddress.c_str(), &address.sin_addr);
        m_start = Clock::now();
        if (connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw DialogueEnd("connect failed", false);
    }

    void SendBytes(const Bytes& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = send(m_fd.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw DialogueEnd("send failed", true);
            sent += static_cast<size_t>(n);
        }
    }

    Bytes Receive(size_t n)
    {
        Bytes bytes(n);
        size_t got = 0;
        while (got < n)
        {
            const ssize_t r = recv(m_fd.Get(), bytes.data() + got, n - got, 0);
            if (r == 0) throw DialogueEnd("closed by the server", true);
            if (r < 0)
            {
                if (errno == EINTR) continue;
                if (errno == ECONNRESET) throw DialogueEnd("reset by the server", true);
                throw DialogueEnd("nothing came in time", false);
            }
            got += static_cast<size_t>(r);
        }
        return bytes;
    }

    int32_t ReceiveRawCode() { return DecodeRawCode(Receive(4).data()); }

    std::string ReceiveRawString()
    {
        const uint32_t length = ReadBigEndian32(Receive(4).data());
        if (length > kMostBytes) throw DialogueEnd("raw string too long", false);
        const Bytes text = Receive(length);
        return std::string(text.begin(), text.end());
    }

    void ExpectRawCode(int32_t expected)
    {
        const int32_t code = ReceiveRawCode();
        if (code != expected) throw DialogueEnd("raw code " + std::to_string(code) + " instead of " + std::to_string(expected), false);
    }

    // Strings until "DONE"; the list keeps it when asked.
    std::vector<std::string> ReceiveRawList(bool keepDone)
    {
        std::vector<std::string> list;
        for (;;)
        {
            std::string line = ReceiveRawString();
            const bool done = line == "DONE";
            if (!done || keepDone) list.push_back(std::move(line));
            if (done) return list;
        }
    }

    std::string Next(std::vector<std::string>::const_iterator& at, const std::vector<std::string>& answers, const char* what)
    {
        if (at == answers.end()) throw DialogueEnd(std::string("no ") + what + " left", false);
        return *at++;
    }

    void CountWait()
    {
        ++m_result.waits;
        if (m_script.onWait) m_script.onWait(m_result);
        if (m_script.hangUpAfterWaits >= 0 && m_result.waits >= m_script.hangUpAfterWaits)
            throw DialogueEnd("hung up while waiting", false);
    }

    void Configured(std::vector<std::string> lines)
    {
        m_result.connectToLastLineMs = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        Bytes all;
        for (const std::string& line : lines)
        {
            all.insert(all.end(), line.begin(), line.end());
            all.push_back('\n');
        }
        m_result.sha256 = Sha256Hex(all);
        m_result.configuration = std::move(lines);
        m_result.ok = true;
    }

    // --- message protocol ---

    struct Frame
    {
        uint16_t code = 0;
        uint16_t flags = 0;
        Bytes payload;
    };

    Frame ReceiveFrame()
    {
        const Bytes header = Receive(kFrameHeaderSize);
        const FrameHeader outer = ParseFrameHeader(header.data());
        if (outer.length > kMostBytes) throw DialogueEnd("frame too long", false);
        Bytes body = Receive(outer.length);
        if (outer.code != kEnvelopeCode || !m_result.keyed) return {outer.code, outer.flags, std::move(body)};
        if (body.size() < kFrameHeaderSize || body.size() % 8 != 0) throw DialogueEnd("bad envelope", false);
        m_session.Decrypt(body.data(), body.size());
        const FrameHeader inner = ParseFrameHeader(body.data());
        if (inner.length > body.size() - kFrameHeaderSize) throw DialogueEnd("bad inner frame", false);
        return {inner.code, inner.flags, Bytes(body.begin() + kFrameHeaderSize, body.begin() + kFrameHeaderSize + inner.length)};
    }

    void SendFrame(uint16_t code, uint16_t flags, const std::string& text = {})
    {
        Bytes frame = EncodeFrame(code, flags, ToBytes(text));
        if (!m_result.keyed)
        {
            SendBytes(frame);
            return;
        }
        frame.resize((frame.size() + 7) / 8 * 8, 0);
        m_session.Encrypt(frame.data(), frame.size());
        Bytes envelope = EncodeFrame(kEnvelopeCode, 0, {});
        envelope[4] = static_cast<uint8_t>(frame.size() >> 24);
        envelope[5] = static_cast<uint8_t>(frame.size() >> 16);
        envelope[6] = static_cast<uint8_t>(frame.size() >> 8);
        envelope[7] = static_cast<uint8_t>(frame.size());
        envelope.insert(envelope.end(), frame.begin(), frame.end());
        SendBytes(envelope);
    }

    static std::string Text(const Bytes& payload)
    {
        std::string text(payload.begin(), payload.end());
        const size_t nul = text.find('\0');
        return nul == std::string::npos ? text : text.substr(0, nul);
    }

    static std::vector<std::string> StringList(const Bytes& payload)
    {
        std::vector<std::string> list;
        if (payload.size() < 4) return list;
        const uint32_t count = ReadBigEndian32(payload.data());
        size_t at = 4;
        for (uint32_t i = 0; i < count && at < payload.size(); ++i)
        {
            size_t end = at;
            while (end < payload.size() && payload[end] != 0) ++end;
            list.emplace_back(payload.begin() + static_cast<ptrdiff_t>(at), payload.begin() + static_cast<ptrdiff_t>(end));
            at = end + 1;
        }
        return list;
    }

    void AnswerKeyOffer(const Frame& offer)
    {
        const std::string text = Text(offer.payload);
        Bytes serverHalf;
        if (text.size() != 34 || text.compare(0, 2, "1;") != 0 || !FromHex(text.substr(2), serverHalf))
            throw DialogueEnd("bad key offer", false);
        if (m_script.key == SimKeyMode::Silent) return;
        if (m_script.key == SimKeyMode::Reject)
        {
            SendFrame(kKeyCode, kRejectedReply);
            return;
        }
        Bytes ownHalf(16);
        for (uint8_t& byte : ownHalf) byte = static_cast<uint8_t>(m_random());
        SendFrame(kKeyCode, kAcceptedReply, ToHex(ownHalf));
        Bytes key(16);
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<uint8_t>(static_cast<uint8_t>(m_options.fixedKey[i]) + ownHalf[i] + serverHalf[i]);
        m_session.SetKey(key);
        m_result.keyed = true;
    }

    void RunMessageDialogue()
    {
        ExpectRawCode(10);
        auto selection = m_script.selections.cbegin();
        auto password = m_script.passwords.cbegin();
        for (;;)
        {
            const Frame frame = ReceiveFrame();
            switch (frame.code)
            {
            case kKeyCode: AnswerKeyOffer(frame); break;
            case 4: SendFrame(4, kAcceptedReply, m_script.model); break;
            case 259: m_result.statusLines.push_back(Text(frame.payload)); break;
            case 258: CountWait(); break;
            case 256:
                m_result.selectionLists.push_back(StringList(frame.payload));
                SendFrame(256, kAcceptedReply, Next(selection, m_script.selections, "selection"));
                break;
            case 261:
                ++m_result.passwordPrompts;
                SendFrame(261, kAcceptedReply, Next(password, m_script.passwords, "password"));
                break;
            case 262:
                ++m_result.wrongPasswords;
                SendFrame(262, kAcceptedReply);
                break;
            case 260:
                m_result.notices.push_back(StringList(frame.payload));
                if (!m_script.acknowledgeNotices) throw DialogueEnd("hung up at the notice", false);
                SendFrame(260, kAcceptedReply);
                break;
            case 257: Configured(StringList(frame.payload)); return;
            default: break;
            }
        }
    }

    // --- raw protocol ---

    void RunRawDialogue()
    {
        ExpectRawCode(49);
        SendBytes(EncodeRawString(m_script.model));
        auto selection = m_script.selections.cbegin();
        auto password = m_script.passwords.cbegin();
        for (;;)
        {
            const int32_t code = ReceiveRawCode();
            switch (code)
            {
            case 36: m_result.statusLines.push_back(ReceiveRawString()); break;
            case 35: CountWait(); break;
            case 38:
                ++m_result.passwordPrompts;
                SendBytes(EncodeRawString(Next(password, m_script.passwords, "password")));
                break;
            case 39:
                ++m_result.wrongPasswords;
                SendBytes(EncodeRawCode(39));
                break;
            case 33:
            {
                m_result.selectionLists.push_back(ReceiveRawList(false));
                const std::string choice = Next(selection, m_script.selections, "selection");
                SendBytes(EncodeRawCode(33));
                SendBytes(EncodeRawString(choice));
                break;
            }
            case 37:
                m_result.notices.push_back(ReceiveRawList(false));
                if (!m_script.acknowledgeNotices) throw DialogueEnd("hung up at the notice", false);
                SendBytes(EncodeRawCode(37));
                break;
            case 34: Configured(ReceiveRawList(true)); return;
            default: throw DialogueEnd("unexpected raw code " + std::to_string(code), false);
            }
        }
    }

    const SimOptions& m_options;
    const BootScript& m_script;
    BootResult& m_result;
    std::mt19937 m_random;
    CSimCipher m_session;
    CUniqueFd m_fd;
    Clock::time_point m_start;
};

}  // namespace

BootResult RunBootDialogue(const SimOptions& options, const BootScript& script)
{
    BootResult result;
    try
    {
        CBootTerminal(options, script, result).Run();
    }
    catch (const DialogueEnd& end)
    {
        result.error = end.what();
        result.serverClosed = end.serverClosed;
    }
    return result;
}

std::vector<BootResult> RunBootTerminals(const SimOptions& options, const std::vector<BootScript>& scripts)
{
    std::vector<BootResult> results(scripts.size());
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::vector<std::thread> threads;
    threads.reserve(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return go; });
            }
            results[i] = RunBootDialogue(options, scripts[i]);
        });
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    for (std::thread& thread : threads) thread.join();
    return results;
}

}  // namespace termsim
