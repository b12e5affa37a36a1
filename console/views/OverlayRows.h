#pragma once
// The rows that list one camera overlay, shared by the display-client and overlay pages.
#include <cstdint>
#include <optional>
#include <vector>

class CDataTable;
class CTree;
class RightViewPage;

struct OverlayTarget
{
    double width = 0;
    double height = 0;
};

// The overlay's attribute rows are the rows given of the table (columns Attribute and Value).
// Without a target the positions of a non-custom overlay show as stored.
void AddOverlayRows(RightViewPage& page, const CDataTable& attributes, const std::vector<int64_t>& rows,
                    const CDataTable& cameraNames, const CTree& cameraTree, const std::optional<OverlayTarget>& target);
// Every camera's id (CameraId) and name (Value); empty when the query fails.
CDataTable QueryCameraNames(class CServer& server);
