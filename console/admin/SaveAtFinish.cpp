/*
 * Keeps the sheet open just for a failed save on a connected server.
 */
#include "SaveAtFinish.h"

#include "Server.h"

bool ClosesAfterSave(int saveResult, const CServer* server)
{
    return saveResult == 0 || !server || !server->IsConnected();
}
