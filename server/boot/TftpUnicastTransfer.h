#pragma once
// One request to the unicast server, on its own thread and socket: reads only, the "blksize"
// option, one block in flight, five sends of a block before it gives up.
#include "TftpRequest.h"

class CTftpServer;
class CTftpTransferTicket;

void TftpUnicastTransferThread(CTftpServer& server, tftp_t_nonmc request, CTftpTransferTicket& ticket);
