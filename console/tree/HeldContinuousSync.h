#pragma once
// The one continuous-synchronisation window the tree holds. The window deletes itself when the
// user exits it; one still running when the holder goes, or is replaced, is ended first.
#include "ContinuousSync.h"

#include <QPointer>

class CHeldContinuousSync
{
public:
    CHeldContinuousSync() = default;
    ~CHeldContinuousSync() { End(); }
    CHeldContinuousSync(const CHeldContinuousSync&) = delete;
    CHeldContinuousSync& operator=(const CHeldContinuousSync&) = delete;

    void Start(CServer* source, CServerInterface* servers)
    {
        End();
        // Modeless and parentless: the window owns itself and goes at its Exit.
        m_window = new CContinuousSync(source, servers, nullptr);
        m_window->show();
        m_window->repaint();
    }
    CContinuousSync* Get() const { return m_window.data(); }

private:
    void End()
    {
        if (m_window) m_window->Exit();
    }

    QPointer<CContinuousSync> m_window;
};
