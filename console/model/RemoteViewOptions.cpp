#include "RemoteViewOptions.h"

CRemoteViewOptions RemoteViewOptions()
{
    if (const CCorvisklineApp* app = TheApp()) return app->options;
    CRemoteViewOptions options;
    options.Read();
    return options;
}
