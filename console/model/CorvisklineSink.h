#pragma once
// A connection's event sink. The client library's reader thread only hands the event bytes over
// (ReaderSink, StreamEndCallback); the sink works on them on the GUI thread: change rows go as
// copies to the tree view and the right pane (1132) and to the registered windows, a tree
// refresh to the tree view (1134), and the stream's end with its code and reason to the
// connection.
#include "BrevaneTransport.h"
#include "CorvisklineEventManager.h"
#include "IBrevaneEvents30.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCorvisklineSink : public QObject
{
public:
    explicit CCorvisklineSink(StreamEndedCallback streamEnded);
    ~CCorvisklineSink() override;
    CCorvisklineSink(const CCorvisklineSink&) = delete;
    CCorvisklineSink& operator=(const CCorvisklineSink&) = delete;

    void SetServerName(std::string name) { m_serverName = std::move(name); }
    const std::string& GetServerName() const { return m_serverName; }
    // A passing connection tells the panes nothing: its rows reach them through the listed one.
    void SetNotifyViews(bool notify) { m_notifyViews = notify; }
    CCorvisklineEventManager& GetEventManager() { return m_manager; }

    // For a new event stream: what its reader thread calls. An end reported by an earlier
    // stream is ignored.
    std::shared_ptr<IBrevaneEvents30> ReaderSink();
    StreamEndedCallback StreamEndCallback() const;

    // On the GUI thread. Anything but one table stream the reader takes is logged and ignored.
    void DBChanged(const std::vector<std::string>& variant);
    void RefreshTree();

protected:
    void customEvent(QEvent* event) override;

private:
    CCorvisklineEventManager m_manager;
    std::string m_serverName;
    StreamEndedCallback m_streamEnded;
    std::shared_ptr<CPostTarget> m_self;
    intptr_t m_stream = 0;
    bool m_notifyViews = true;
};
