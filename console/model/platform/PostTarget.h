#pragma once
// A window that other code and other threads post to. The window sets itself as receiver and
// clears itself in its destructor; a post after that fails and frees the message. Posting is
// safe from any thread; delivery is on the receiver's (the GUI) thread.
#include "PostedMessage.h"

#include <QObject>

#include <memory>
#include <mutex>

class CPostTarget
{
public:
    void Set(QObject* receiver);
    void Clear();
    bool Exists() const;
    // False, with the message freed, when no window receives.
    bool Post(std::unique_ptr<CPostedMessage> message);
    // For calls on the GUI thread only.
    QObject* GetReceiver() const;

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver = nullptr;
};

// The program-wide windows: the tree view, the right pane and the main frame.
CPostTarget& TreeViewWindow();
CPostTarget& RightPaneWindow();
CPostTarget& MainFrameWindow();

// The main frame shows the busy icon while a server call runs.
class IBusyIndicator
{
public:
    virtual ~IBusyIndicator() = default;
    virtual void SetBusy(bool busy) = 0;
};
// Through the main frame, once one is there.
void ShowBusy(bool busy);
