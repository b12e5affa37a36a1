/*
 * Plays scripts for many terminals over non-blocking TCP sockets on one thread and records, step
 * by step, what arrived and when. Run opens the connections, then sleeps in epoll_wait until a
 * socket has news or a timer falls due; ReadAvailable fills the input buffer and Advance sends
 * leftovers and runs steps until one must wait. A waiting step does not block: it returns Wait and
 * is later called again from its top, so its progress lives in the Session. Once a Key step has
 * set the session cipher, Outgoing wraps frames in envelopes and ReceiveFrame unwraps them. A
 * session ends through Fail or Finish.
 */
#include "TerminalSimulator.h"

#include "SimCipher.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

namespace termsim {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for an announced text length, 1,048,576 bytes. A garbled length prefix then fails at
// once instead of leaving the step waiting for bytes that will not come.
constexpr size_t kMaxRawString = 1 << 20;
// Frame lengths are held to 16,777,216 bytes before the header size is added to them, so that sum
// cannot wrap.
constexpr uint32_t kMaxFrame = 1 << 24;
// Answers combine these bits: 0x2 | 0x4 = 6 accepts a key, 0x2 | 0x8 = 10 rejects it.
constexpr uint16_t kFlagResponse = 0x2;
constexpr uint16_t kFlagAccepted = 0x4;
constexpr uint16_t kFlagRejected = 0x8;
// Bytes each side contributes to the session key. The key has this length too, because the
// contributions are added byte by byte, not joined.
constexpr size_t kKeyHalf = 16;

// What a step tells Advance after each call.
enum class StepState
{
    // The result in s.current is complete and the next step may start in the same pass.
    Done,
    // The step is called again later, so it must have set a timer through WakeAt or depend on a
    // socket event; otherwise nothing wakes it.
    Wait,
    // Fail() has already stored the result and closed the session, so callers return without
    // touching s.current.
    Fail,
};

// Everything one connection needs between two wake-ups. Run holds it by pointer, and its index is
// both its place in the list and the value epoll hands back.
struct Session
{
    int index = 0;
    // Borrowed from the caller's terminal list, which has to outlive Run.
    const SimScript* script = nullptr;
    SimTerminalResult result;
    CUniqueFd fd;
    bool connecting = true;
    bool done = false;
    size_t step = 0;
    bool stepStarted = false;
    // Progress inside the current step, set to 0 when the step starts. Send, Key, Pause and the
    // two monitors use it to do their one-time work once, though they are called on each wake-up.
    int phase = 0;
    SimStepResult current;
    // Latest time for the current step to receive what it needs. It is set once at the step's
    // start, so input that trickles in does not extend it.
    Clock::time_point deadline;
    // When a Pause ends or a key answer goes out. Unlike the deadline, reaching it is no failure.
    Clock::time_point wakeAt;
    // The earliest time at which this session wants to run again; max means that only a socket
    // event wakes it.
    Clock::time_point timer;
    // Bytes still to be sent, from outPos on. Flush empties it only when the last byte has been
    // handed to the kernel, so an empty buffer means that nothing is left to send.
    Bytes out;
    size_t outPos = 0;
    Clock::time_point nextWrite;
    Bytes in;
    // Per read, the count of bytes received up to its end and when its last bytes arrived: the
    // arrival of the bytes a step takes.
    std::deque<std::pair<uint64_t, double>> arrivals;
    // Running totals since the connect. They are compared with the totals in arrivals, so they
    // must not be reset between steps.
    uint64_t bytesTaken = 0;
    uint64_t bytesReceived = 0;
    // Set when epoll reports an event, so that Run advances this session even if its timer is not
    // due.
    bool woken = false;
    bool peerClosed = false;
    Bytes serverHalf;
    CSimCipher sessionCipher;
    std::mt19937 random;
    SimMonitorState monitor;
    size_t oldReportsSent = 0;
};

class CEngine
{
public:
    // Samples the steady and the wall clock next to each other, so that times from either can be
    // expressed as milliseconds since the same start.
    CEngine(const SimOptions& options) : m_options(options), m_start(Clock::now())
    {
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        m_startWallNs = static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec;
        m_fixedCipher.SetKey(ToBytes(options.fixedKey));
    }

    std::vector<SimTerminalResult> Run(const std::vector<SimTerminalSpec>& terminals);

private:
    double Ms(Clock::time_point at) const { return std::chrono::duration<double, std::milli>(at - m_start).count(); }
    // The kernel stamps arrivals with the wall clock.
    double WallMs(const timespec& at) const
    {
        return static_cast<double>(static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec - m_startWallNs) / 1e6;
    }
    void Open(Session& s, const SimTerminalSpec& spec);
    void Connected(Session& s);
    void ReadAvailable(Session& s);
    bool Flush(Session& s);
    void Advance(Session& s);
    StepState RunStep(Session& s, const SimStep& step);
    StepState Send(Session& s, Bytes bytes);
    StepState Need(Session& s, size_t n);
    Bytes Take(Session& s, size_t n);
    StepState ReceiveFrame(Session& s);
    StepState Key(Session& s, const SimStep& step);
    StepState Serve(Session& s, const SimMonitorProfile& profile);
    StepState ServeOld(Session& s, const SimOldMonitorProfile& profile);
    Bytes Outgoing(const Session& s, uint16_t code, uint16_t flags, const Bytes& payload) const;
    Bytes Envelope(const Bytes& frame, const CSimCipher& cipher) const;
    void Fail(Session& s, const std::string& error);
    void Finish(Session& s);
    // Can only bring the timer forward, so several waits may register and the earliest wins.
    void WakeAt(Session& s, Clock::time_point at) { s.timer = std::min(s.timer, at); }

    SimOptions m_options;
    Clock::time_point m_start;
    int64_t m_startWallNs = 0;
    CSimCipher m_fixedCipher;
    CUniqueFd m_epoll;
};

// Returns one result per terminal, in the order given. A terminal that fails in Open still gets
// its Session, which keeps positions and indexes equal.
std::vector<SimTerminalResult> CEngine::Run(const std::vector<SimTerminalSpec>& terminals)
{
    m_epoll = CUniqueFd(epoll_create1(EPOLL_CLOEXEC));
    if (m_epoll.Get() < 0) throw std::runtime_error("epoll_create1 failed");
    std::vector<std::unique_ptr<Session>> sessions;
    for (size_t i = 0; i < terminals.size(); ++i)
    {
        auto s = std::make_unique<Session>();
        s->index = static_cast<int>(i);
        Open(*s, terminals[i]);
        sessions.push_back(std::move(s));
    }
    for (;;)
    {
        auto nearest = Clock::time_point::max();
        bool active = false;
        for (auto& s : sessions)
        {
            if (s->done) continue;
            active = true;
            nearest = std::min(nearest, s->timer);
        }
        if (!active) break;
        int timeoutMs = -1;
        if (nearest != Clock::time_point::max())
        {
            // Rounded up, because epoll_wait counts whole milliseconds: with 0.4 ms left, rounding
            // down would give 0 and spin until the time comes. A timer already past gives 0, and a
            // far one is looked at again after 60 seconds.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
        }
        epoll_event events[64];
        const int ready = epoll_wait(m_epoll.Get(), events, 64, timeoutMs);
        for (int i = 0; i < ready; ++i)
        {
            Session& s = *sessions[events[i].data.u32];
            if (s.done) continue;
            s.woken = true;
            if (s.connecting && (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) Connected(s);
            // Follows the connect check within the same event on purpose. With edge-triggered
            // epoll, data that came along with the connect is not announced a second time.
            if (!s.done && !s.connecting && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) ReadAvailable(s);
        }
        // Only the terminals with news or a time that has come: with thousands on one thread, a
        // pass over all of them at every wake-up would make each late.
        const auto now = Clock::now();
        for (auto& s : sessions)
            if (s->woken || s->timer <= now)
            {
                s->woken = false;
                Advance(*s);
            }
    }
    std::vector<SimTerminalResult> results;
    for (auto& s : sessions) results.push_back(std::move(s->result));
    return results;
}

void CEngine::Open(Session& s, const SimTerminalSpec& spec)
{
    // Set before anything can fail, because Fail looks up the step name in the script.
    s.script = &spec.script;
    // A seed per terminal gives each its own random sequence, independent of how the sessions
    // interleave.
    s.random.seed(m_options.seed + static_cast<uint32_t>(s.index));
    s.result.index = s.index;
    // Without a MAC of its own, the terminal gets one from its index: index 0 has macBase + 1,
    // index 1 has macBase + 2.
    s.result.mac = spec.mac.empty() ? FormatMac(m_options.macBase + static_cast<uint64_t>(s.index) + 1) : spec.mac;
    s.timer = Clock::now() + std::chrono::milliseconds(m_options.receiveTimeoutMs);
    s.deadline = s.timer;
    s.current.name = "connect";
    s.current.startMs = Ms(Clock::now());

    s.fd = CUniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd.Get() < 0) return Fail(s, std::string("socket: ") + std::strerror(errno));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_options.port);
    if (inet_pton(AF_INET, m_options.serverAddress.c_str(), &server.sin_addr) != 1) return Fail(s, "bad server address");
    if (m_options.serverAddress.rfind("127.", 0) == 0)
    {
        // Each terminal shows the server an address of its own; the port is chosen at connect.
        const int on = 1;
        setsockopt(s.fd.Get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        // The last octet runs from 2 to 254: index 0 gives 2, index 252 gives 254, and index 253
        // starts again at 2, so with more than 253 terminals addresses repeat.
        source.sin_addr.s_addr = htonl(0x7f000000u | static_cast<uint32_t>(2 + s.index % 253));
        if (bind(s.fd.Get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)
            return Fail(s, std::string("bind: ") + std::strerror(errno));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &source.sin_addr, text, sizeof text);
        s.result.source = text;
    }
    const int on = 1;
    // Small writes leave at once. With splitWrites on, the kernel would otherwise be free to join
    // the single bytes again.
    setsockopt(s.fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Asks the kernel to attach an arrival time to received data, which ReadAvailable picks up
    // from the control message.
    setsockopt(s.fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (connect(s.fd.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)
        return Fail(s, std::string("connect: ") + std::strerror(errno));
    epoll_event event{};
    // Edge-triggered: each change is reported once. So ReadAvailable must read until EAGAIN, and
    // Flush can rely on EPOLLOUT coming after the socket buffer was full.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u32 = static_cast<uint32_t>(s.index);
    if (epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, s.fd.Get(), &event) != 0) return Fail(s, "epoll_ctl failed");
}

// Called on the first writable or error event. A non-blocking connect reports its outcome through
// SO_ERROR, so writability alone does not prove success. The connect is stored as a step result of
// its own, ahead of those of the script.
void CEngine::Connected(Session& s)
{
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(s.fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return Fail(s, std::string("connect: ") + std::strerror(error));
    s.connecting = false;
    s.current.endMs = Ms(Clock::now());
    s.current.received.clear();
    s.result.steps.push_back(std::move(s.current));
    s.current = {};
    // Still empty when Open did not bind an address; the kernel has chosen one by now.
    if (s.result.source.empty())
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(s.fd.Get(), reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        s.result.source = text;
    }
}

// Moves everything the socket holds into s.in, whatever step is running; bytes that come early
// wait there for the step that takes them.
void CEngine::ReadAvailable(Session& s)
{
    uint8_t buffer[65536];
    for (;;)
    {
        iovec data{buffer, sizeof buffer};
        // The CMSG macros read header structures straight out of this buffer, hence the alignment.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(s.fd.Get(), &message, 0);
        if (got > 0)
        {
            // The time of the read serves when no stamp came. With a stamp, the earlier of the two
            // counts, so a wall clock that has jumped ahead cannot place an arrival after its own
            // read.
            double arrivedMs = Ms(Clock::now());
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                    arrivedMs = std::min(arrivedMs, WallMs(stamp));
                }
            s.in.insert(s.in.end(), buffer, buffer + got);
            s.bytesReceived += static_cast<uint64_t>(got);
            s.arrivals.emplace_back(s.bytesReceived, arrivedMs);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        // An orderly end and a socket error such as a reset both count as closed. Bytes already in
        // s.in stay available to the steps.
        s.peerClosed = true;
        return;
    }
}

// Sends as much as possible now. True does not mean all is sent: callers look at s.out for that.
// False means the session has failed.
bool CEngine::Flush(Session& s)
{
    while (s.outPos < s.out.size())
    {
        const auto now = Clock::now();
        // With splitWrites one byte goes out per gap. At a gap of 2000 microseconds, a 12-byte
        // frame has 11 gaps and takes at least 22 ms.
        if (m_options.splitWrites && now < s.nextWrite)
        {
            WakeAt(s, s.nextWrite);
            return true;
        }
        const size_t n = m_options.splitWrites ? 1 : s.out.size() - s.outPos;
        const ssize_t put = send(s.fd.Get(), s.out.data() + s.outPos, n, MSG_NOSIGNAL);
        if (put < 0)
        {
            if (errno == EAGAIN || errno == EINTR) return true;
            Fail(s, std::string("send: ") + std::strerror(errno));
            return false;
        }
        s.outPos += static_cast<size_t>(put);
        if (m_options.splitWrites) s.nextWrite = now + std::chrono::microseconds(m_options.splitGapUs);
    }
    s.out.clear();
    s.outPos = 0;
    return true;
}

// Runs the session as far as it can go without waiting; several steps may complete in one call.
void CEngine::Advance(Session& s)
{
    if (s.done || s.connecting)
    {
        // Until the connect is settled the timer stays as Open set it, so this check comes due
        // even if no event arrives.
        if (!s.done && Clock::now() >= s.deadline) Fail(s, "connect: timed out");
        return;
    }
    // Whatever still waits has to register again during this pass. This must come before Flush,
    // which may itself ask for a wake-up.
    s.timer = Clock::time_point::max();
    if (!Flush(s)) return;
    while (s.step < s.script->size())
    {
        const SimStep& step = (*s.script)[s.step];
        if (!s.stepStarted)
        {
            s.stepStarted = true;
            s.phase = 0;
            s.current = {};
            s.current.name = StepName(step.kind);
            const auto now = Clock::now();
            s.current.startMs = Ms(now);
            s.deadline = now + std::chrono::milliseconds(m_options.receiveTimeoutMs);
        }
        const StepState state = RunStep(s, step);
        if (state == StepState::Fail || s.done) return;
        if (state == StepState::Wait) return;
        s.current.endMs = Ms(Clock::now());
        s.result.steps.push_back(std::move(s.current));
        s.current = {};
        s.stepStarted = false;
        ++s.step;
    }
    // An empty script ends here in the first pass after the connect.
    if (s.out.empty()) Finish(s);
}

// Queues the bytes on the first call and waits until they are gone. RunStep builds the bytes anew
// on each call, but after the first one phase is 1 and they are dropped. Done means the kernel has
// taken them, not that the server has read them.
StepState CEngine::Send(Session& s, Bytes bytes)
{
    if (s.phase == 0)
    {
        if (s.fd.Get() < 0)
        {
            Fail(s, "send after close");
            return StepState::Fail;
        }
        s.out.insert(s.out.end(), bytes.begin(), bytes.end());
        s.phase = 1;
        if (!Flush(s)) return StepState::Fail;
    }
    return s.out.empty() ? StepState::Done : StepState::Wait;
}

// Waits until n bytes are buffered, without taking them. The buffer is checked first, so data that
// came before a close or the deadline still counts.
StepState CEngine::Need(Session& s, size_t n)
{
    if (s.in.size() >= n) return StepState::Done;
    if (s.peerClosed)
    {
        Fail(s, "connection closed by the server");
        return StepState::Fail;
    }
    if (Clock::now() >= s.deadline)
    {
        Fail(s, "timed out");
        return StepState::Fail;
    }
    WakeAt(s, s.deadline);
    return StepState::Wait;
}

// Removes n bytes, which the caller must have made sure are there, and adds them to the step's raw
// record.
Bytes CEngine::Take(Session& s, size_t n)
{
    while (!s.arrivals.empty() && s.arrivals.front().first <= s.bytesTaken) s.arrivals.pop_front();
    // Finished reads were dropped above, so the front entry is the read that brought the first
    // byte taken. Example: reads of 10 and 6 bytes leave totals 10 and 16; once 10 bytes are
    // taken, the next call drops the first entry and uses the time of the second. Later takes in
    // the same step keep the first time.
    if (s.current.arrivedMs < 0 && !s.arrivals.empty()) s.current.arrivedMs = s.arrivals.front().second;
    s.bytesTaken += n;
    Bytes taken(s.in.begin(), s.in.begin() + static_cast<ptrdiff_t>(n));
    s.in.erase(s.in.begin(), s.in.begin() + static_cast<ptrdiff_t>(n));
    s.current.received.insert(s.current.received.end(), taken.begin(), taken.end());
    return taken;
}

// Encrypts a complete frame, header included, and puts a plain envelope header in front.
Bytes CEngine::Envelope(const Bytes& frame, const CSimCipher& cipher) const
{
    Bytes inner = frame;
    // The frame is filled with zeros to whole 8-byte blocks: 13 bytes become 16, while 16 stay 16.
    // The receiver finds the real end through the inner header's length.
    inner.resize((inner.size() + 7) / 8 * 8, 0);
    cipher.Encrypt(inner.data(), inner.size());
    Bytes out = EncodeFrame(kEnvelopeCode, 0, {});
    // The header was encoded for an empty payload, so the padded length is written in by hand,
    // high byte first.
    out[4] = static_cast<uint8_t>(inner.size() >> 24);
    out[5] = static_cast<uint8_t>(inner.size() >> 16);
    out[6] = static_cast<uint8_t>(inner.size() >> 8);
    out[7] = static_cast<uint8_t>(inner.size());
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

// Reads one frame into s.current and unwraps it if it is an envelope on a keyed connection.
// Nothing is taken before the whole frame is there, so a call after Wait parses the same header
// again. Plain frames are still accepted once keyed, and an envelope before that is reported as it
// came.
StepState CEngine::ReceiveFrame(Session& s)
{
    StepState state = Need(s, kFrameHeaderSize);
    if (state != StepState::Done) return state;
    const FrameHeader header = ParseFrameHeader(s.in.data());
    if (header.length > kMaxFrame)
    {
        Fail(s, "frame length " + std::to_string(header.length) + " too large");
        return StepState::Fail;
    }
    state = Need(s, kFrameHeaderSize + header.length);
    if (state != StepState::Done) return state;
    const Bytes wire = Take(s, kFrameHeaderSize + header.length);
    s.current.framed = true;
    if (header.code != kEnvelopeCode || !s.result.keyed)
    {
        s.current.code = header.code;
        s.current.flags = header.flags;
        s.current.payload.assign(wire.begin() + kFrameHeaderSize, wire.end());
        return StepState::Done;
    }
    Bytes inner(wire.begin() + kFrameHeaderSize, wire.end());
    // Decryption needs whole blocks, and the minimum size keeps the subtraction below from
    // wrapping.
    if (inner.size() % 8 || inner.size() < kFrameHeaderSize)
    {
        Fail(s, "envelope of " + std::to_string(inner.size()) + " bytes is not whole blocks");
        return StepState::Fail;
    }
    s.sessionCipher.Decrypt(inner.data(), inner.size());
    const FrameHeader innerHeader = ParseFrameHeader(inner.data());
    if (innerHeader.length > inner.size() - kFrameHeaderSize)
    {
        Fail(s, "envelope announces more than it carries");
        return StepState::Fail;
    }
    s.current.enveloped = true;
    s.current.code = innerHeader.code;
    s.current.flags = innerHeader.flags;
    s.current.payload.assign(inner.begin() + kFrameHeaderSize, inner.begin() + static_cast<ptrdiff_t>(kFrameHeaderSize + innerHeader.length));
    s.current.padding.assign(inner.begin() + static_cast<ptrdiff_t>(kFrameHeaderSize + innerHeader.length), inner.end());
    return StepState::Done;
}

// Phase 0 receives the request, phase 1 waits out the delay and answers, phase 2 waits for the
// answer to be sent.
StepState CEngine::Key(Session& s, const SimStep& step)
{
    if (s.phase == 0)
    {
        const StepState state = ReceiveFrame(s);
        if (state != StepState::Done) return state;
        const std::string text(s.current.payload.begin(), s.current.payload.end());
        // The request must be "1;" and 32 hex digits, 34 characters in all, which decode to the
        // server's 16 bytes.
        if (s.current.code != kKeyCode || text.size() != 2 + 2 * kKeyHalf || text.rfind("1;", 0) != 0 ||
            !FromHex(std::string_view(text).substr(2), s.serverHalf))
        {
            Fail(s, "expected a session-key request, got code " + std::to_string(s.current.code));
            return StepState::Fail;
        }
        if (step.keyMode == SimKeyMode::Silent) return StepState::Done;
        s.phase = 1;
        s.wakeAt = Clock::now() + std::chrono::milliseconds(step.keyMode == SimKeyMode::Late ? step.value : 0);
    }
    if (s.phase == 1)
    {
        if (Clock::now() < s.wakeAt)
        {
            WakeAt(s, s.wakeAt);
            return StepState::Wait;
        }
        Bytes half(kKeyHalf);
        for (auto& b : half) b = static_cast<uint8_t>(s.random());
        std::string hex = ToHex(half);
        // 30 digits are 15 bytes, one short of a contribution. The flags still accept, but this
        // side sets no session key.
        if (step.keyMode == SimKeyMode::Short) hex.resize(30);
        const uint16_t flags = step.keyMode == SimKeyMode::Reject ? kFlagResponse | kFlagRejected : kFlagResponse | kFlagAccepted;
        // Send queues only in phase 0, so the phase is lowered for this call and then set to 2.
        // Wait is not returned here: the key must be set now, as the random bytes drawn above are
        // not kept.
        s.phase = 0;
        // Encoded directly instead of through Outgoing, so the answer is plain: the server needs
        // these bytes to work out the key.
        const StepState sent = Send(s, EncodeFrame(kKeyCode, flags, ToBytes(hex)));
        if (sent == StepState::Fail) return sent;
        s.phase = 2;
        if (step.keyMode == SimKeyMode::Answer || step.keyMode == SimKeyMode::Late)
        {
            Bytes key(kKeyHalf);
            for (size_t i = 0; i < kKeyHalf; ++i)
                key[i] = static_cast<uint8_t>(static_cast<uint8_t>(m_options.fixedKey[i % m_options.fixedKey.size()]) + half[i] + s.serverHalf[i]);
            s.sessionCipher.SetKey(key);
            s.result.keyed = true;
        }
    }
    return s.out.empty() ? StepState::Done : StepState::Wait;
}

StepState CEngine::RunStep(Session& s, const SimStep& step)
{
    switch (step.kind)
    {
    case SimStepKind::RawCode: return Send(s, EncodeRawCode(static_cast<int32_t>(step.value)));
    case SimStepKind::RawString: return Send(s, EncodeRawString(step.text == "$MAC" ? s.result.mac : step.text));
    case SimStepKind::Frame:
    {
        Bytes frame = Outgoing(s, step.code, step.flags, step.data);
        // The cut comes after wrapping, so on a keyed connection it shortens the envelope. A cut
        // longer than the frame sends it whole.
        if (step.cut >= 0) frame.resize(std::min(frame.size(), static_cast<size_t>(step.cut)));
        return Send(s, std::move(frame));
    }
    case SimStepKind::Envelope:
        // Wraps even on a plain connection, where the fixed key is used; once keyed, the session
        // key takes its place.
        return Send(s, Envelope(EncodeFrame(step.code, step.flags, step.data), s.result.keyed ? s.sessionCipher : m_fixedCipher));
    case SimStepKind::Bytes: return Send(s, step.data);
    case SimStepKind::Random:
    {
        Bytes bytes(static_cast<size_t>(std::max<int64_t>(step.value, 0)));
        for (auto& b : bytes) b = static_cast<uint8_t>(s.random());
        return Send(s, std::move(bytes));
    }
    case SimStepKind::Pause:
        // The receive deadline is not consulted, so a pause may last longer than the timeout.
        // Input that arrives meanwhile stays buffered for later steps.
        if (s.phase == 0)
        {
            s.wakeAt = Clock::now() + std::chrono::milliseconds(step.value);
            s.phase = 1;
        }
        if (Clock::now() >= s.wakeAt) return StepState::Done;
        WakeAt(s, s.wakeAt);
        return StepState::Wait;
    case SimStepKind::Close:
        // Closing the descriptor also takes it out of the epoll set. A later step that sends then
        // fails with "send after close".
        s.fd.Reset();
        s.out.clear();
        return StepState::Done;
    case SimStepKind::ExpectRawCode:
    {
        const StepState state = Need(s, 4);
        if (state == StepState::Done) s.current.rawCode = DecodeRawCode(Take(s, 4).data());
        return state;
    }
    case SimStepKind::ExpectRawString:
    {
        StepState state = Need(s, 4);
        if (state != StepState::Done) return state;
        const uint32_t length = ReadBigEndian32(s.in.data());
        // Checked before waiting for the text, and it keeps 4 + length small.
        if (length > kMaxRawString)
        {
            Fail(s, "raw string of " + std::to_string(length) + " bytes");
            return StepState::Fail;
        }
        state = Need(s, 4 + length);
        if (state != StepState::Done) return state;
        const Bytes wire = Take(s, 4 + length);
        s.current.rawString.assign(wire.begin() + 4, wire.end());
        return state;
    }
    case SimStepKind::ExpectFrame: return ReceiveFrame(s);
    case SimStepKind::ExpectClose:
        // Input ahead of the close is no failure; it is taken so that the result shows it.
        if (!s.in.empty()) Take(s, s.in.size());
        if (s.peerClosed) return StepState::Done;
        if (Clock::now() >= s.deadline)
        {
            Fail(s, "the server kept the connection open");
            return StepState::Fail;
        }
        WakeAt(s, s.deadline);
        return StepState::Wait;
    case SimStepKind::Key: return Key(s, step);
    case SimStepKind::Monitor: return Serve(s, *step.monitor);
    case SimStepKind::OldMonitor: return ServeOld(s, *step.oldMonitor);
    }
    return StepState::Fail;
}

// Uses the key state at the time of the call: a monitor reply is wrapped when it is queued, not
// when it is sent.
Bytes CEngine::Outgoing(const Session& s, uint16_t code, uint16_t flags, const Bytes& payload) const
{
    Bytes frame = EncodeFrame(code, flags, payload);
    return s.result.keyed ? Envelope(frame, s.sessionCipher) : frame;
}

// Answers requests until the time is up, an end condition is met or the server closes. On each
// wake-up it handles the buffered messages, moves due replies to the output, flushes and registers
// its next times.
StepState CEngine::Serve(Session& s, const SimMonitorProfile& profile)
{
    SimMonitorState& m = s.monitor;
    const auto now = Clock::now();
    if (s.phase == 0)
    {
        m = {};
        m.end = now + std::chrono::milliseconds(profile.durationMs);
        if (profile.unsolicitedEveryMs > 0) m.nextUnsolicited = now + std::chrono::milliseconds(profile.unsolicitedEveryMs);
        s.phase = 1;
    }
    // Each whole message from the server becomes a result of its own and, when a request, a reply
    // that goes out once its latency has passed.
    while (s.in.size() >= kFrameHeaderSize)
    {
        const uint32_t length = ParseFrameHeader(s.in.data()).length;
        // An oversized length does not wait here but goes on to ReceiveFrame, which fails it.
        // Otherwise the frame is complete, so ReceiveFrame cannot return Wait below.
        if (length <= kMaxFrame && s.in.size() < kFrameHeaderSize + length) break;
        // ReceiveFrame and Take write to s.current, so the monitor step's own result is set aside
        // while the message gets its own, and put back afterwards.
        SimStepResult step = std::move(s.current);
        s.current = {};
        s.current.name = "monitor-frame";
        s.current.startMs = s.current.endMs = Ms(now);
        if (ReceiveFrame(s) != StepState::Done) return StepState::Fail;
        if (s.current.code == profile.endOnAnswer && (s.current.flags & kFlagResponse) != 0) m.end = std::min(m.end, now);
        if (const auto reply = MonitorReplyTo(profile, s.current.code, s.current.flags))
        {
            const auto due = now + std::chrono::milliseconds(reply->latencyMs);
            // Keeps the replies ordered by due time, and equal times in order of request. A
            // request at 0 ms with latency 50 is due at 50, one at 10 ms with latency 20 at 30, so
            // the second is answered first.
            const auto at = std::upper_bound(m.pending.begin(), m.pending.end(), due,
                                             [](auto time, const auto& entry) { return time < entry.first; });
            m.pending.emplace(at, due, Outgoing(s, reply->code, reply->flags, reply->payload));
            // The end moves to the time this reply is due, not to now, so the last counted reply
            // is still sent.
            if (++m.pollsAnswered == profile.endAfterPolls) m.end = std::min(m.end, due);
        }
        s.result.steps.push_back(std::move(s.current));
        s.current = std::move(step);
    }
    // A close by the server ends monitoring normally; messages that came before it have been
    // recorded above.
    if (s.peerClosed)
    {
        s.out.clear();
        return StepState::Done;
    }
    for (; !m.pending.empty() && m.pending.front().first <= now; m.pending.pop_front())
        s.out.insert(s.out.end(), m.pending.front().second.begin(), m.pending.front().second.end());
    if (now >= m.nextUnsolicited)
    {
        const Bytes message = Outgoing(s, profile.unsolicitedCode, 0, {});
        s.out.insert(s.out.end(), message.begin(), message.end());
        // Counted from now, not from the missed time, so a late wake-up sends one message and not
        // a burst.
        m.nextUnsolicited = now + std::chrono::milliseconds(profile.unsolicitedEveryMs);
    }
    if (!Flush(s)) return StepState::Fail;
    // Past the end, only queued bytes are waited for; replies not yet due are dropped.
    if (now >= m.end) return s.out.empty() ? StepState::Done : StepState::Wait;
    WakeAt(s, m.end);
    WakeAt(s, m.nextUnsolicited);
    if (!m.pending.empty()) WakeAt(s, m.pending.front().first);
    return StepState::Wait;
}

// The raw-code counterpart of Serve: replies are queued at once, without latency, and the code
// decides how many bytes belong to a message.
StepState CEngine::ServeOld(Session& s, const SimOldMonitorProfile& profile)
{
    const auto now = Clock::now();
    if (s.phase == 0)
    {
        s.monitor = {};
        s.monitor.end = now + std::chrono::milliseconds(profile.durationMs);
        s.oldReportsSent = 0;
        s.phase = 1;
    }
    // Each raw code of the server becomes a result "old-raw"; a command line comes with its text.
    while (s.in.size() >= 4)
    {
        const int32_t code = DecodeRawCode(s.in.data());
        SimStepResult step;
        step.name = "old-raw";
        step.startMs = step.endMs = Ms(now);
        step.rawCode = code;
        if (code == 6)
        {
            // A code 6 is followed by a 4-byte length and the text. Until all of it is there the
            // code stays in the buffer and is read again on the next call.
            if (s.in.size() < 8) break;
            const uint32_t length = ReadBigEndian32(s.in.data() + 4);
            if (length > kMaxRawString)
            {
                Fail(s, "raw string of " + std::to_string(length) + " bytes");
                return StepState::Fail;
            }
            if (s.in.size() < 8 + length) break;
            const Bytes wire = Take(s, 8 + length);
            step.rawString.assign(wire.begin() + 8, wire.end());
        }
        else
            Take(s, 4);
        s.result.steps.push_back(std::move(step));
        const Bytes reply = OldMonitorReplyTo(profile, code, s.oldReportsSent);
        s.out.insert(s.out.end(), reply.begin(), reply.end());
        if (code == 6) ++s.monitor.commandLines;
        // The end conditions are looked at only on code 2. With endAfterCommands at 2, the second
        // command line does not end the step; the next code 2 does, after its reply has been
        // queued.
        if (code != 2) continue;
        ++s.monitor.pollsAnswered;
        if (s.monitor.pollsAnswered == profile.endAfterPolls ||
            (profile.endAfterCommands > 0 && s.monitor.commandLines >= profile.endAfterCommands))
            s.monitor.end = std::min(s.monitor.end, now);
    }
    if (s.peerClosed)
    {
        s.out.clear();
        return StepState::Done;
    }
    if (!Flush(s)) return StepState::Fail;
    if (now >= s.monitor.end) return s.out.empty() ? StepState::Done : StepState::Wait;
    WakeAt(s, s.monitor.end);
    return StepState::Wait;
}

// Stores the error with the step and with the terminal, then closes the socket. Other sessions go
// on.
void CEngine::Fail(Session& s, const std::string& error)
{
    s.current.error = error;
    s.current.endMs = Ms(Clock::now());
    // The name is empty when sending leftovers fails between steps; the step about to run lends
    // its name, or "end" after the last one.
    if (s.current.name.empty()) s.current.name = s.step < s.script->size() ? StepName((*s.script)[s.step].kind) : "end";
    s.result.steps.push_back(std::move(s.current));
    s.current = {};
    s.result.error = error;
    s.result.ok = false;
    s.fd.Reset();
    s.done = true;
}

// The only place that marks a terminal as ok, reached after its whole script has run.
void CEngine::Finish(Session& s)
{
    s.fd.Reset();
    s.result.ok = true;
    s.done = true;
}

}  // namespace

// Blocks until each terminal has finished or failed. A terminal's failure is reported in its
// result, while a failure to create the epoll instance throws.
std::vector<SimTerminalResult> RunTerminals(const SimOptions& options, const std::vector<SimTerminalSpec>& terminals)
{
    CEngine engine(options);
    return engine.Run(terminals);
}

// Uses the low 48 bits, high byte first: 0x1FF ends in "01:FF". Six pairs and five colons make 17
// characters, plus the closing zero.
std::string FormatMac(uint64_t mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>(mac >> 40 & 0xff), static_cast<unsigned>(mac >> 32 & 0xff),
                  static_cast<unsigned>(mac >> 24 & 0xff), static_cast<unsigned>(mac >> 16 & 0xff), static_cast<unsigned>(mac >> 8 & 0xff),
                  static_cast<unsigned>(mac & 0xff));
    return text;
}

}  // namespace termsim
