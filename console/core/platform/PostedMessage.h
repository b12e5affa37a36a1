#pragma once
// A window message posted to a console window. It owns its payload, which goes with it when it
// is delivered and handled, or when it never is.
#include "DataTable.h"
#include "TableChangeMessage.h"

#include <QEvent>

#include <cstdint>
#include <memory>
#include <string>

class CPostedMessage final : public QEvent
{
public:
    // The console's message numbers lie in Qt's range of user events.
    CPostedMessage(int number, intptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(QEvent::Type(number)), wParam(wParam), lParam(lParam)
    {
    }
    int Number() const { return int(type()); }

    intptr_t wParam;
    intptr_t lParam;
    // A server's name (1130, 1131, 1132, 1134).
    std::string server;
    // Bytes as a server sent them (an event's change table stream).
    std::string data;
    // Change rows (1132).
    std::unique_ptr<CDataTable> rows;
    // A registered window's change record.
    std::unique_ptr<TableChangeMessage> change;
};

// The message when the event is one of ours, else null.
inline CPostedMessage* AsPostedMessage(QEvent* event)
{
    return event->type() >= QEvent::User ? dynamic_cast<CPostedMessage*>(event) : nullptr;
}
