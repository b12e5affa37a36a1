#pragma once
// The server core's queue that hears of database changes. The server core registers it when it
// starts serving and clears it when it stops; until then change notifications are dropped (the
// change records stay in the database and come with the next notification).
#include "platform/Message.h"
#include "platform/MessageQueue.h"

#include <memory>

// Posted on every batch of changes: wParam = database index (0 configuration, 1 history), lParam 0.
constexpr UINT WM_DATABASE_CHANGED = WM_USER + 101;

// Any thread. A null queue unregisters.
void SetBrevaneWindow(const std::shared_ptr<CMessageQueue>& queue);

// Posts without waiting; false when no open queue is registered.
bool PostToBrevaneWindow(UINT message, WPARAM wParam, LPARAM lParam);
