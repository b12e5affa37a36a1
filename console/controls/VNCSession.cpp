/*
 * Ties one connection thread to one viewer through a state that both hold by shared_ptr. Start
 * launches the thread, OnUpdate brings its new picture to the viewer, and Stop or the destructor
 * joins or detaches it.
 */
#include "VNCSession.h"

#include "VNCConnection.h"

#include <atomic>
#include <system_error>

namespace {

int NextSerial()
{
    static std::atomic<int> serial{0};
    return ++serial;
}

}  // namespace

VNCSession::VNCSession(const CVNCOptions& options, const std::string& title, QWidget* parentWindow,
                       std::shared_ptr<CPostTarget> window)
    : m_shared(std::make_shared<CVNCShared>(options, title.substr(0, 127), std::move(window), NextSerial())),
      m_viewer(std::make_unique<CVNCViewer>(m_shared, parentWindow))
{
}

VNCSession::~VNCSession()
{
    // Destroying a std::thread that is still joinable ends the program, so it must be joined or
    // detached here.
    if (!m_thread.joinable()) return;
    if (m_shared->IsFinished())
        m_thread.join();
    else
        m_thread.detach();
}

bool VNCSession::Start()
{
    try {
        m_thread = std::thread(RunVNCConnection, m_shared);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool VNCSession::IsRunning() const { return m_thread.joinable() && !m_shared->IsFinished(); }

int VNCSession::Stop()
{
    if (!m_thread.joinable()) return 0;
    // Must come before the wait, as it is what makes a blocked thread return. After either branch
    // the thread is not joinable, so a second Stop returns at once.
    m_shared->RequestStop();
    if (m_shared->WaitFinished(500))
        m_thread.join();
    else
        m_thread.detach();
    return 0;
}

void VNCSession::OnUpdate()
{
    if (m_viewer) m_viewer->Refresh();
}
