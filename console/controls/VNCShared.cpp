/*
 * Passes pictures one way and input the other between the connection thread and the console. A
 * mutex guards the picture, the input queue, the socket and the stop and finished flags; an
 * eventfd wakes the thread when input or a stop arrives. Notices go out through the window's post
 * target, and picture changes fold into one pending update until Picture is called.
 */
#include "VNCShared.h"

#include "ControlsIds.h"

#include <cstring>

#include <sys/eventfd.h>
#include <sys/socket.h>

CVNCShared::CVNCShared(CVNCOptions options, std::string title, std::shared_ptr<CPostTarget> window, int serial)
    : options(std::move(options)), title(std::move(title)), serial(serial), m_window(std::move(window)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

QImage CVNCShared::Picture() const
{
    // Cleared before the copy, so a change made during the copy posts a new update instead of
    // being lost.
    m_updatePending = false;
    std::lock_guard lock(m_mutex);
    return m_picture.copy();
}

void CVNCShared::Send(const CVNCInput& input)
{
    {
        std::lock_guard lock(m_mutex);
        m_input.push_back(input);
    }
    Wake();
}

void CVNCShared::RequestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
    }
    Wake();
}

bool CVNCShared::WaitFinished(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_finishedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; });
}

bool CVNCShared::IsFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool CVNCShared::TakeInput(std::deque<CVNCInput>& input)
{
    uint64_t count = 0;
    // Drained before the queue is taken, so input sent after this read signals the descriptor
    // again. The read does not block and resets the count, so several wakes end in one pass.
    if (m_wake.Get() >= 0) (void)!::read(m_wake.Get(), &count, sizeof count);
    std::lock_guard lock(m_mutex);
    input.swap(m_input);
    m_input.clear();
    return !m_stopping;
}

void CVNCShared::SetSocket(int socket)
{
    std::lock_guard lock(m_mutex);
    m_socket = socket;
    // A stop that came before the socket existed still ends its reads.
    if (m_stopping && socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void CVNCShared::SetPicture(QImage picture)
{
    {
        std::lock_guard lock(m_mutex);
        m_picture = std::move(picture);
    }
    PostUpdate();
}

void CVNCShared::UpdatePicture(const uint8_t* frame, int frameWidth, int x, int y, int width, int height)
{
    {
        std::lock_guard lock(m_mutex);
        // Clipped to the picture: x 790 and width 20 in an 800-wide picture leave columns 790 to
        // 799. Without an overlap the area is empty and nothing is copied.
        const QRect area = QRect(x, y, width, height).intersected(m_picture.rect());
        for (int row = area.top(); row <= area.bottom(); ++row) {
            auto* to = reinterpret_cast<uint32_t*>(m_picture.scanLine(row)) + area.left();
            const uint8_t* from = frame + (size_t(row) * size_t(frameWidth) + size_t(area.left())) * 4;
            // The picture's format wants the unused top byte set.
            for (int column = 0; column < area.width(); ++column, from += 4) {
                uint32_t pixel;
                std::memcpy(&pixel, from, 4);
                to[column] = pixel | 0xFF000000u;
            }
        }
    }
    PostUpdate();
}

void CVNCShared::SetConnected()
{
    m_connected = true;
    PostUpdate();
}

void CVNCShared::Finish(const std::string& text)
{
    auto notice = std::make_unique<CPostedMessage>(MSG_VNC_ENDED, m_connected ? 1 : 0, serial);
    notice->data = text;
    // Posted before the finished flag is set, so once WaitFinished returns true the notice has
    // already been handed over.
    m_window->Post(std::move(notice));
    std::lock_guard lock(m_mutex);
    // Forgotten here so that a later RequestStop cannot shut a descriptor number that has been
    // reused.
    m_socket = -1;
    m_finished = true;
    m_finishedChanged.notify_all();
}

void CVNCShared::PostUpdate()
{
    // One update waits at a time; the window reads the whole picture.
    if (m_updatePending.exchange(true)) return;
    m_window->Post(std::make_unique<CPostedMessage>(MSG_VNC_UPDATE, 0, serial));
}

void CVNCShared::Wake()
{
    const uint64_t one = 1;
    if (m_wake.Get() >= 0) (void)!::write(m_wake.Get(), &one, sizeof one);
}
