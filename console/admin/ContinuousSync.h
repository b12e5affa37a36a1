#pragma once
// The modeless window 309 that repeats a synchronisation every two seconds: the first pass runs
// the wizard (without the differences page), later passes copy again over the same connections.
// A tick during a pass, which message boxes and the wizard let through, starts nothing.
#include "ServerRef.h"
#include "TimerHost.h"

#include <QDialog>

#include <memory>

class CServer;
class CServerInterface;
class CSynchronizeBrevanes;
class QLabel;

class CContinuousSync : public QDialog, public CTimerHost
{
public:
    // Shows the window at once; it deletes itself once it exits.
    CContinuousSync(CServer* source, CServerInterface* servers, QWidget* parent);
    ~CContinuousSync() override;

    void RunPass();
    // Stops the timer and destroys the window.
    void Exit();
    int GetCount() const { return m_count; }
    CSynchronizeBrevanes* GetSynchronizer() const { return m_synchronizer.get(); }

protected:
    void OnTimer(int id) override;
    void reject() override { Exit(); }

private:
    void Count();

    CServerRef m_source;
    CServerInterface* m_servers;
    QWidget* m_parent;
    int m_count = 0;
    bool m_busy = false;
    QLabel* m_counter;
    std::unique_ptr<CSynchronizeBrevanes> m_synchronizer;
};
