/*
 * Moves server events from the client library's reader thread to the thread that owns the sink,
 * then hands them to the views and the event manager. The reader side only posts messages to a
 * shared target; customEvent receives them and does the real work. Each new reader sink starts a
 * new stream number, by which late endings of older streams are recognised. Call ReaderSink before
 * StreamEndCallback, because the callback captures the number that is current when it is made.
 */
#include "CorvisklineSink.h"

#include "ConsoleLog.h"
#include "CoreIds.h"

namespace {

// These values travel in wParam of MSG_SINK_EVENT, and customEvent chooses its branch by them.
enum SinkEvent : intptr_t
{
    kChanged = 1,
    kRefresh = 2,
    kEnded = 3,
};

// Runs on the client library's reader thread: posts, and nothing else.
class CReaderSink final : public IBrevaneEvents30
{
public:
    explicit CReaderSink(std::shared_ptr<CPostTarget> target) : m_target(std::move(target)) {}

    HRESULT DBChanged(const std::vector<std::string>& table) override
    {
        // The string count goes along in lParam, so the receiver can tell a proper one-string
        // table from an event with none or several, of which at most the first string is carried.
        auto message = std::make_unique<CPostedMessage>(MSG_SINK_EVENT, kChanged, table.size());
        if (!table.empty()) message->data = table.front();
        m_target->Post(std::move(message));
        return S_OK;
    }
    HRESULT RefreshTree(int32_t) override
    {
        m_target->Post(std::make_unique<CPostedMessage>(MSG_SINK_EVENT, kRefresh));
        return S_OK;
    }
    // Taken and dropped: the console shows no server messages.
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }

private:
    std::shared_ptr<CPostTarget> m_target;
};

bool PostTo(CPostTarget& window, int number, const std::string& server, const CDataTable* rows)
{
    if (!window.Exists()) return false;
    auto message = std::make_unique<CPostedMessage>(number);
    message->server = server;
    // The message outlives the caller's table, which is local to DBChanged, so it takes a copy of
    // its own.
    if (rows) message->rows = std::make_unique<CDataTable>(*rows);
    return window.Post(std::move(message));
}

}  // namespace

CCorvisklineSink::CCorvisklineSink(StreamEndedCallback streamEnded)
    : m_streamEnded(std::move(streamEnded)), m_self(std::make_shared<CPostTarget>())
{
    m_self->Set(this);
}

// Reader sinks and callbacks may still hold the shared target; clearing it detaches them from this
// object before it is gone.
CCorvisklineSink::~CCorvisklineSink() { m_self->Clear(); }

std::shared_ptr<IBrevaneEvents30> CCorvisklineSink::ReaderSink()
{
    ++m_stream;
    return std::make_shared<CReaderSink>(m_self);
}

StreamEndedCallback CCorvisklineSink::StreamEndCallback() const
{
    return [target = m_self, stream = m_stream](HRESULT result, const std::string& reason) {
        auto message = std::make_unique<CPostedMessage>(MSG_SINK_EVENT, kEnded, stream);
        message->code = int32_t(result);
        message->data = reason;
        target->Post(std::move(message));
    };
}

void CCorvisklineSink::customEvent(QEvent* event)
{
    auto* message = AsPostedMessage(event);
    if (!message || message->Number() != MSG_SINK_EVENT) return;
    switch (message->wParam) {
    case kChanged:
        // Any count but one becomes an empty list, which DBChanged logs and ignores.
        DBChanged(message->lParam == 1 ? std::vector<std::string>{message->data} : std::vector<std::string>{});
        break;
    case kRefresh: RefreshTree(); break;
    case kEnded:
        // If a callback was made for stream 3 and ReaderSink has since moved on to 4, the old
        // ending is dropped and does not end the new connection.
        if (message->lParam == m_stream && m_streamEnded) m_streamEnded(HRESULT(message->code), message->data);
        break;
    default: break;
    }
}

void CCorvisklineSink::DBChanged(const std::vector<std::string>& variant)
{
    CDataTable changes;
    // A change table is one stream in one string; anything else is not one.
    if (variant.size() != 1 || changes.FromVariant(variant) != 0) {
        ConsoleLog().LogAlways("Change event of %s ignored: its table cannot be read", m_serverName.c_str());
        return;
    }
    if (m_notifyViews) {
        PostTo(TreeViewWindow(), MSG_TABLE_CHANGED, m_serverName, &changes);
        PostTo(RightPaneWindow(), MSG_TABLE_CHANGED, m_serverName, &changes);
    }
    // Registered windows are served even when m_notifyViews is off; the count test merely spares
    // the dispatch when nobody has registered.
    if (m_manager.GetCount() > 0) m_manager.Dispatch(m_serverName, changes);
}

void CCorvisklineSink::RefreshTree()
{
    if (m_notifyViews) PostTo(TreeViewWindow(), MSG_REFRESH_TREE, m_serverName, nullptr);
}
