#pragma once
// The rows a virtual machine and a virtual app share, from the object's `VMObject` rows; the
// memory row as the page words it.
#include <string>

class CDataTable;
class RightViewPage;

void AddMachineRows(RightViewPage& page, const CDataTable& rows, const std::string& memory);
