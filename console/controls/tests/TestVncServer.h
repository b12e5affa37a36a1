/*
 * Gives tests a live server whose side of the conversation they can inspect. The constructor
 * finishes setting up the libvncserver screen before it starts the loop thread. From then on the
 * callbacks run on that thread, get back to the object through screenData and append to the logs
 * under the mutex, while the getters hand out copies made under the same mutex. Entries arrive
 * asynchronously, so a test has to wait for the one it expects.
 */
#pragma once
// An RFB server in the test process (libvncserver on 127.0.0.1): a picture of one colour, the
// keys it receives and the outcome of every VNC authentication. One thread of its own serves
// every client, so nothing of the server outlives it.
#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTestVncServer
{
public:
    // With a password, VNC authentication is asked for.
    CTestVncServer(int width, int height, uint32_t rgb, const std::string& password = {})
        : m_frame(size_t(width) * height, Pixel(rgb)), m_password(password)
    {
        rfbLogEnable(0);
        int argc = 0;
        m_screen = rfbGetScreen(&argc, nullptr, width, height, 8, 3, 4);
        // The screen only borrows these pixels, so m_frame must not be resized while the server
        // runs.
        m_screen->frameBuffer = reinterpret_cast<char*>(m_frame.data());
        m_screen->screenData = this;
        m_screen->port = FreePort();
        m_screen->ipv6port = 0;
        m_screen->listenInterface = htonl(INADDR_LOOPBACK);
        m_screen->kbdAddEvent = [](rfbBool down, rfbKeySym key, rfbClientPtr client) {
            auto* self = static_cast<CTestVncServer*>(client->screen->screenData);
            char line[32];
            std::snprintf(line, sizeof line, "%s 0x%x", down ? "down" : "up", unsigned(key));
            std::lock_guard lock(self->m_mutex);
            self->m_keys.push_back(line);
        };
        // Pointer events go into the key list without position or buttons, which shows their order
        // among entries such as "down 0x61".
        m_screen->ptrAddEvent = [](int, int, int, rfbClientPtr client) {
            auto* self = static_cast<CTestVncServer*>(client->screen->screenData);
            std::lock_guard lock(self->m_mutex);
            self->m_keys.push_back("pointer");
        };
        if (!m_password.empty()) {
            // The null in the second place ends the list for rfbCheckPasswordByList. The first
            // entry points into m_password, which must therefore stay unchanged.
            m_passwords[0] = m_password.data();
            m_screen->authPasswdData = m_passwords;
            m_screen->passwordCheck = [](rfbClientPtr client, const char* response, int length) -> rfbBool {
                auto* self = static_cast<CTestVncServer*>(client->screen->screenData);
                const rfbBool ok = rfbCheckPasswordByList(client, response, length);
                std::lock_guard lock(self->m_mutex);
                self->m_auth.push_back(ok ? "accepted" : "refused");
                return ok;
            };
        }
        rfbInitServer(m_screen);
        // Started last, in the body, when the members declared after m_loop exist too. A pass
        // waits at most 20000 microseconds for network activity, so a stop is noticed after about
        // 20 ms.
        m_loop = std::thread([this] {
            while (!m_stop) rfbProcessEvents(m_screen, 20000);
        });
    }
    ~CTestVncServer()
    {
        // The loop is joined before the screen goes, because rfbProcessEvents uses the screen
        // until then.
        m_stop = true;
        m_loop.join();
        rfbShutdownServer(m_screen, TRUE);
        rfbScreenCleanup(m_screen);
    }
    CTestVncServer(const CTestVncServer&) = delete;
    CTestVncServer& operator=(const CTestVncServer&) = delete;

    int Port() const { return m_screen->port; }
    std::vector<std::string> Keys() const
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }
    std::vector<std::string> Authentications() const
    {
        std::lock_guard lock(m_mutex);
        return m_auth;
    }

    // A port nobody listens on at the moment.
    static int FreePort()
    {
        // Binding to port 0 lets the system choose a free port, which getsockname reads back.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    // The server's pixel format: red in the low byte.
    static uint32_t Pixel(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

    // One element a pixel, as Pixel returns it: 0x112233 is kept as 0x332211.
    std::vector<uint32_t> m_frame;
    std::string m_password;
    char* m_passwords[2] = {nullptr, nullptr};
    rfbScreenInfoPtr m_screen = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_loop;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_keys;
    std::vector<std::string> m_auth;
};
