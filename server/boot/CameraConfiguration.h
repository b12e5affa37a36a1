#pragma once
// The items a terminal is sent to show IP-camera video: one camera (id, full name, protocol, stream
// URL) and one camera overlay of a display client with the cameras it shows.
#include <cstdint>

class CDataTable;
class CDBThread;
class CPropertyList;

// Items "cam<position>_id", "_name", "_protocol", "_url". cameraRows, when given, holds at least the
// camera's Cameras rows. False, adding nothing, for a camera without rows.
bool AddCameraConfiguration(CDBThread& db, int64_t cameraId, int position, CPropertyList& items,
                            const CDataTable* cameraRows);

enum OverlayResult
{
    kOverlayDone = 0,
    kOverlayNoOwner = 1,
    kOverlayNoRows = 2,
    kOverlayNoCameras = 3,
    kOverlayNoInitialCamera = 4,
};
// width and height: the pixel size of the owning display client's screen. Items added before a
// failure stay.
OverlayResult AddOverlayConfiguration(CDBThread& db, int64_t overlayId, int width, int height, CPropertyList& items);
