// Command 32805: a fresh continuous-synchronisation window over the current server.
#include "ConsoleDocument.h"
#include "LeftView.h"

void CLeftView::OnContinuousSync() { ContinuousSync.Start(GetDocument().GetServer(), &GetServers()); }
