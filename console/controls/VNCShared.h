#pragma once
// What a shadow session's thread shares with the console: its picture, the input waiting to be
// sent, its socket (so that a stop can shut it) and its end. The thread holds only this, so a
// session may let go of a thread that does not end in time.
#include "PostTarget.h"
#include "platform/UniqueFd.h"
#include "VNCOptions.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

struct CVNCInput
{
    bool pointer = false;
    uint32_t keysym = 0;
    bool down = false;
    int x = 0;
    int y = 0;
    int buttons = 0;
};

class CVNCShared
{
public:
    CVNCShared(CVNCOptions options, std::string title, std::shared_ptr<CPostTarget> window, int serial);

    const CVNCOptions options;
    const std::string title;
    const int serial;

    // Console side.
    QImage Picture() const;
    void Send(const CVNCInput& input);
    // Asks the thread to end, shutting its socket so that a blocked read returns.
    void RequestStop();
    // Waits at most the time for the thread's end; true when it has ended.
    bool WaitFinished(int milliseconds);
    bool IsFinished() const;
    bool HasConnected() const { return m_connected; }

    // Thread side.
    int WakeDescriptor() const { return m_wake.Get(); }
    bool TakeInput(std::deque<CVNCInput>& input);
    void SetSocket(int socket);
    void SetPicture(QImage picture);
    void UpdatePicture(const uint8_t* frame, int frameWidth, int x, int y, int width, int height);
    void SetConnected();
    // The notice of the end (with the status text, when it has one of its own), then finished.
    void Finish(const std::string& text);

private:
    void PostUpdate();
    void Wake();

    const std::shared_ptr<CPostTarget> m_window;
    CUniqueFd m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    QImage m_picture;
    std::deque<CVNCInput> m_input;
    int m_socket = -1;
    bool m_stopping = false;
    bool m_finished = false;
    std::atomic<bool> m_connected{false};
    mutable std::atomic<bool> m_updatePending{false};
};
