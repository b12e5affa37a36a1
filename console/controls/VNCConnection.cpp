/*
 * Runs one VNC session from connecting to the final status, with libvncclient handling the
 * protocol. RunVNCConnection calls ConnectToTerminal, Handshake and Serve in turn, and ends with
 * Finish whether or not they succeed. Pictures reach CVNCShared through library callbacks, which
 * find their CConnection by a tag on the client, so the tag must be set before the handshake.
 * Input travels the other way: the wake descriptor interrupts a wait, and TakeInput hands over the
 * queue or returns false to end the session.
 */
#include "VNCConnection.h"

#include "ConsoleLog.h"
#include "QtColors.h"
#include "StatusText.h"
#include "platform/Settings.h"

#include <QPainter>

#include <rfb/rfbclient.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/socket.h>

namespace {

// The largest picture a terminal may announce.
constexpr int kMaxSide = 16384;
const char* const kOldScheme = "Sorry - this server uses an older authentication scheme\n\rwhich is no longer supported.";

// What the thread keeps of one connection, reached from libvncclient's callbacks.
struct CConnection
{
    CVNCShared& shared;
    // The pixels libvncclient draws into. They belong to this struct, not to the client.
    std::vector<uint8_t> frame;
    // Lets Handshake tell a failure after the password request from an earlier one.
    bool passwordAsked = false;
};

// Only its address matters, as the key for the client data.
int kClientTag;

CConnection& ConnectionOf(rfbClient* client) { return *static_cast<CConnection*>(rfbClientGetClientData(client, &kClientTag)); }

void LogLibrary(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument, so percent signs in it are not read as a format
    // again. Messages over 511 characters are cut.
    ConsoleLog().Log(LOG_DEBUG_OUTPUT, "VNC: %s", text);
}

// The first picture: grey, "Connecting to client - Please wait." in the top-left quarter.
QImage FirstPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    PaintStatusText(painter, picture.rect(), "");
    painter.setPen(ToQColor(kStatusText));
    painter.drawText(QRect(0, 0, width / 2, height / 2), Qt::AlignCenter, "Connecting to client - Please wait.");
    return picture;
}

// Called by Handshake, and by libvncclient when the terminal changes its picture size. FALSE ends
// the connection.
rfbBool AllocatePicture(rfbClient* client)
{
    CConnection& connection = ConnectionOf(client);
    const int width = client->width;
    const int height = client->height;
    // Checked before the multiplication: at the limit, 16384 x 16384 x 4 bytes already makes 1
    // GiB.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return FALSE;
    try {
        connection.frame.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        // The caller may be C code, which an exception must not pass through.
        return FALSE;
    }
    // The assignment may have moved the memory, so the client's pointer is renewed each time.
    client->frameBuffer = connection.frame.data();
    QImage picture = FirstPicture(width, height);
    if (picture.isNull()) return FALSE;
    connection.shared.SetPicture(std::move(picture));
    return TRUE;
}

void PictureUpdated(rfbClient* client, int x, int y, int width, int height)
{
    ConnectionOf(client).shared.UpdatePicture(client->frameBuffer, client->width, x, y, width, height);
}

// The password of the setting, which libvncclient wipes and frees after the response; none
// without the setting, which fails the authentication.
char* ShadowPassword(rfbClient* client)
{
    ConnectionOf(client).passwordAsked = true;
    std::string password = GetSettingString("ShadowPassword", "");
    char* copy = password.empty() ? nullptr : strdup(password.c_str());
    // Wipes the local copy once strdup has duplicated it; explicit_bzero is not optimised away as
    // a plain memset might be.
    explicit_bzero(password.data(), password.size());
    return copy;
}

struct ClientCleanup
{
    void operator()(rfbClient* client) const
    {
        // The picture's memory is the connection's own.
        client->frameBuffer = nullptr;
        rfbClientCleanup(client);
    }
};
using ClientPtr = std::unique_ptr<rfbClient, ClientCleanup>;

// Waits for the time, or less when the console wakes the thread; false once a stop is asked.
bool Pause(CVNCShared& shared, int milliseconds)
{
    pollfd wake{shared.WakeDescriptor(), POLLIN, 0};
    ::poll(&wake, 1, milliseconds);
    // Input queued before there is a connection is thrown away; only the stop answer counts.
    std::deque<CVNCInput> dropped;
    return shared.TakeInput(dropped);
}

// A connected socket to the terminal after up to three tries, or an invalid one.
CUniqueFd ConnectToTerminal(CVNCShared& shared)
{
    const std::string& host = shared.options.host;
    const std::string port = std::to_string(shared.options.port);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The second and third tries each wait up to 250 ms first, and a stop during the wait ends
        // the attempts.
        if (attempt > 1 && !Pause(shared, 250)) break;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // Dotted text first, then a name look-up.
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
            hints.ai_flags = AI_NUMERICSERV;
            if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
                ConsoleLog().LogAlways("Failed to get thinclient address.\n\rDid you type the host name correctly?");
                continue;
            }
        }
        // Frees the list at the end of each try. Only its first address is used.
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        CUniqueFd socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.Get() < 0) {
            ConsoleLog().LogAlways("Error creating socket");
            continue;
        }
        // Made known before connect, which can block, and withdrawn below on failure before this
        // pass closes the descriptor.
        shared.SetSocket(socket.Get());
        if (::connect(socket.Get(), found->ai_addr, found->ai_addrlen) == 0) {
            ConsoleLog().LogAlways("Connected to %s port %d\n", host.c_str(), shared.options.port);
            return socket;
        }
        shared.SetSocket(-1);
        ConsoleLog().LogAlways("Failed to connect to thinclient");
    }
    return {};
}

// The RFB handshake on the connected socket; the status text of a failure that has its own.
bool Handshake(rfbClient* client, CConnection& connection, std::string& text)
{
    if (!InitialiseRFBConnection(client)) {
        // After a password request, protocol 3.2 reports the old-scheme text, while 3.8 only
        // writes a log line and leaves the text empty.
        if (connection.passwordAsked && client->major == 3 && client->minor < 3) {
            text = kOldScheme;
        } else if (connection.passwordAsked) {
            ConsoleLog().LogAlways("VNC authentication failed!");
        }
        return false;
    }
    // AllocatePicture reads width and height, so the announced size must be copied first. The
    // buffer must exist before the first request, whose final FALSE asks for the whole picture
    // rather than changes.
    client->width = client->si.framebufferWidth;
    client->height = client->si.framebufferHeight;
    return client->MallocFrameBuffer(client) && SetFormatAndEncodings(client) &&
           SendFramebufferUpdateRequest(client, 0, 0, client->width, client->height, FALSE);
}

void SendInput(rfbClient* client, const std::deque<CVNCInput>& input)
{
    for (const CVNCInput& item : input) {
        if (item.pointer)
            SendPointerEvent(client, item.x, item.y, item.buttons);
        else
            SendKeyEvent(client, item.keysym, item.down ? TRUE : FALSE);
    }
}

// Pictures in, input out, until the connection or a stop ends it.
void Serve(rfbClient* client, CVNCShared& shared)
{
    for (;;) {
        // Bytes the library has already read no longer show up in poll, so waiting here with some
        // buffered could stall on a message that has arrived.
        if (client->buffered == 0) {
            pollfd waits[] = {{client->sock, POLLIN, 0}, {shared.WakeDescriptor(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        }
        std::deque<CVNCInput> input;
        // Asked on every pass, not only after a wake, so a stop is noticed even during a steady
        // stream of pictures.
        if (!shared.TakeInput(input)) return;
        SendInput(client, input);
        // The wait may have ended because of input alone, and reading a message would then block.
        // One message per pass gives input its turn in between.
        pollfd readable{client->sock, POLLIN, 0};
        if (client->buffered > 0 || ::poll(&readable, 1, 0) > 0)
            if (!HandleRFBServerMessage(client)) return;
    }
}

}  // namespace

// Holding the shared_ptr by value keeps the shared state alive until the session is over.
void RunVNCConnection(std::shared_ptr<CVNCShared> shared)
{
    // A terminal that closes its end makes a write fail here, never end the console.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    static std::once_flag logging;
    // The log hooks are global to libvncclient, so they are set once for all connections.
    std::call_once(logging, [] {
        rfbClientLog = LogLibrary;
        rfbClientErr = LogLibrary;
    });
    std::string text;
    {
        // Locals are destroyed in reverse order, so the client goes before the connection it
        // points to, and both are gone before Finish is called.
        CConnection connection{*shared, {}, false};
        CUniqueFd socket = ConnectToTerminal(*shared);
        if (socket.Get() >= 0) {
            ClientPtr client(rfbGetClient(8, 3, 4));
            // Four bytes a pixel with red at bit 16, green at 8 and blue at 0 match QImage's RGB32
            // layout: pure red is 0xFF0000.
            client->format.redShift = 16;
            client->format.greenShift = 8;
            client->format.blueShift = 0;
            rfbClientSetClientData(client.get(), &kClientTag, &connection);
            client->MallocFrameBuffer = AllocatePicture;
            client->GotFrameBufferUpdate = PictureUpdated;
            client->GetPassword = ShadowPassword;
            uint32_t schemes[] = {rfbNoAuth, rfbVncAuth};
            SetClientAuthSchemes(client.get(), schemes, 2);
            // The client owns this string, so the old one is freed and the new one comes from
            // strdup.
            std::free(client->serverHost);
            client->serverHost = strdup(shared->options.host.c_str());
            client->serverPort = shared->options.port;
            // The client takes over the descriptor and closes it in its cleanup.
            client->sock = socket.Release();
            if (Handshake(client.get(), connection, text)) {
                shared->SetConnected();
                Serve(client.get(), *shared);
            }
            // Withdrawn while the descriptor is still open, as the client closes it at the end of
            // this block.
            shared->SetSocket(-1);
        }
    }
    ConsoleLog().LogAlways("Exiting");
    // The text is empty unless Handshake set one, so a failed connect and an ordinary end report
    // the same.
    shared->Finish(text);
}
