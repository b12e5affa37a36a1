#pragma once
// Hands a database's change batches to the server's own listeners (events, threads), as the
// server core does on a master without partners or consoles: a benchmark's sessions then hear of
// the rows written for them as they would in the server.
#include "BrevaneWindow.h"
#include "ChangeFetch.h"
#include "DBThread.h"
#include "DataTable.h"
#include "LocalCallback.h"
#include "platform/MessageQueue.h"

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

class CLocalChangePump
{
public:
    explicit CLocalChangePump(CDBThread& db)
    {
        std::promise<std::shared_ptr<CMessageQueue>> made;
        std::future<std::shared_ptr<CMessageQueue>> queue = made.get_future();
        m_thread = std::thread([&db, &made] {
            const auto deliver = [&db](UINT message, WPARAM, LPARAM) -> LRESULT {
                if (message != WM_DATABASE_CHANGED) return 0;
                // Batch by batch until a short one, as the server core fetches.
                for (bool more = true; more;)
                {
                    CDataTable changes;
                    if (db.GetTriggerData(changes) != 0 || changes.GetRowCount() == 0) break;
                    more = BatchMayLeaveRows(changes.GetRowCount());
                    GetLocalCallback().DispatchChanges(changes);
                }
                return 0;
            };
            const std::shared_ptr<CMessageQueue> own = CMessageQueue::Create(deliver);
            made.set_value(own);
            if (!own) return;
            for (MSG message; own->GetMessage(message);)
            {
                // The same database's notices still queued: this fetch takes their changes too.
                if (message.message == WM_DATABASE_CHANGED) own->DiscardPosted(message);
                own->DispatchMessage(message);
            }
        });
        m_queue = queue.get();
        if (!m_queue)
        {
            m_thread.join();
            throw std::runtime_error("no message queue for the change pump");
        }
        SetBrevaneWindow(m_queue);
    }
    ~CLocalChangePump()
    {
        SetBrevaneWindow(nullptr);
        m_queue->Close();
        m_thread.join();
    }
    CLocalChangePump(const CLocalChangePump&) = delete;
    CLocalChangePump& operator=(const CLocalChangePump&) = delete;

private:
    std::thread m_thread;
    std::shared_ptr<CMessageQueue> m_queue;
};
