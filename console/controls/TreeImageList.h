#pragma once
// The images of the tree controls, registered in the image catalogue on first use.
#include <vector>

// The resource ids of the server tree's 141 node images in index order.
const std::vector<int>& TreeImageResources();
// The vCenter picker's images: vCenter, datacenter, folder, virtual machine, virtual app.
std::vector<int> VCenterPickerImages();
