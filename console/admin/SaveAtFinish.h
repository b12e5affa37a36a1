#pragma once
// What a Finish does after the save it ran: a save the server refused keeps the sheet and its
// edits open while the connection holds; only a lost connection closes it.
class CServer;

// True closes the sheet: the save's result was 0, or there is no connected server to retry on.
bool ClosesAfterSave(int saveResult, const CServer* server);
