#pragma once
// The one continuous-synchronisation window the tree holds. The window deletes itself when the
// user exits it; one still running when the holder goes, or is replaced, is ended first.
#include "AdminWindows.h"

#include <QDialog>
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
        m_window = AdminWindows().startContinuousSync(source, servers);
    }
    QDialog* Get() const { return m_window.data(); }

private:
    void End()
    {
        // The window's reject() is its Exit.
        if (m_window) m_window->reject();
    }

    QPointer<QDialog> m_window;
};
