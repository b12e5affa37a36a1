/*
 * Turns posted messages into text lines a test can compare, and moves the tables and change
 * records they carry into public vectors. Messages arrive as Qt events, so nothing is noted until
 * events are delivered.
 */
#include "MessageRecorder.h"

#include <QCoreApplication>

CMessageRecorder::CMessageRecorder(CPostTarget* target)
    : m_own(std::make_shared<CPostTarget>()), m_target(target ? target : m_own.get())
{
    m_target->Set(this);
}

CMessageRecorder::~CMessageRecorder() { m_target->Clear(); }

std::vector<std::string> CMessageRecorder::Take()
{
    // What a sink posts here it posts while handling what the reader thread posted to it.
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
    // Empties the lines alone; changes and rows keep what they hold.
    return std::exchange(m_lines, {});
}

void CMessageRecorder::customEvent(QEvent* event)
{
    auto* message = AsPostedMessage(event);
    if (!message) return;
    std::string line = std::to_string(message->Number()) + ":" + message->server;
    if (message->rows) {
        // The count is read before the move below empties the pointer.
        line += ":rows" + std::to_string(message->rows->GetRowCount());
        rows.push_back(std::move(message->rows));
    }
    if (message->change) {
        line += ":" + message->change->table + "/" + message->change->operation + "/" +
                std::to_string(message->change->rowKey);
        changes.push_back(std::move(message->change));
    }
    m_lines.push_back(line);
}
