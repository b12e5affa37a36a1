#pragma once
// A window message posted to a console window. It owns its payload, which goes with it when it
// is delivered and handled, or when it never is.
#include "DataTable.h"
#include "TableChangeMessage.h"

#include <QEvent>

#include <cstdint>
#include <memory>
#include <string>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// Qt hands a posted event to the receiver's thread under locks of its own, which the thread
// checker does not see; the poster marks the hand-over and the receiving side takes it.
inline void MarkHandedOver([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
}
inline void MarkTaken([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}

class CPostedMessage final : public QEvent
{
public:
    // The console's message numbers lie in Qt's range of user events.
    CPostedMessage(int number, intptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(QEvent::Type(number)), wParam(wParam), lParam(lParam)
    {
    }
    ~CPostedMessage() override { MarkTaken(this); }
    CPostedMessage(const CPostedMessage&) = delete;
    CPostedMessage& operator=(const CPostedMessage&) = delete;
    int Number() const { return int(type()); }

    intptr_t wParam;
    intptr_t lParam;
    // A server's name (1130, 1131, 1132, 1134).
    std::string server;
    // Bytes as a server sent them (an event's change table stream, the reason an event stream ended).
    std::string data;
    // The code an event stream ended with.
    int32_t code = 0;
    // Change rows (1132).
    std::unique_ptr<CDataTable> rows;
    // A registered window's change record.
    std::unique_ptr<TableChangeMessage> change;
};

// The message when the event is one of ours, else null.
inline CPostedMessage* AsPostedMessage(QEvent* event)
{
    MarkTaken(event);
    return event->type() >= QEvent::User ? dynamic_cast<CPostedMessage*>(event) : nullptr;
}
