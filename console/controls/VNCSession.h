#pragma once
// One shadow attempt: the viewer thread, which reaches the terminal and fills the picture, and
// its viewer window inside the shadow window. Deleting a session does not wait for its thread;
// the thread holds only the shared state and ends with its own connection.
#include "VNCShared.h"
#include "VNCViewer.h"

#include <memory>
#include <string>
#include <thread>

class VNCSession
{
public:
    // The options of a parsed command line; the thread's notices go to the window's target.
    VNCSession(const CVNCOptions& options, const std::string& title, QWidget* parentWindow,
               std::shared_ptr<CPostTarget> window);
    virtual ~VNCSession();
    VNCSession(const VNCSession&) = delete;
    VNCSession& operator=(const VNCSession&) = delete;

    // False when the thread could not be created.
    bool Start();
    bool IsRunning() const;
    // Shuts the connection and waits at most 500 ms for the thread, else lets it go; 0.
    int Stop();
    int GetSerial() const { return m_shared->serial; }
    // The viewer window, null once closed.
    CVNCViewer* GetViewer() const { return m_viewer.get(); }
    void CloseViewer() { m_viewer.reset(); }
    // A new picture of this session arrived.
    void OnUpdate();

private:
    std::shared_ptr<CVNCShared> m_shared;
    std::unique_ptr<CVNCViewer> m_viewer;
    std::thread m_thread;
};
