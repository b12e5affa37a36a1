#pragma once
// The property rows the vCenter pages read: a `VMObject` object's (ObjectId, Property, Value)
// rows, and the value of one property among rows of that shape.
#include "DataTable.h"

#include <cstdint>
#include <string>

class CServer;

// False when the connection was found closed after the query.
bool QueryVMObject(CServer& server, int64_t objectId, CDataTable& rows);
// The Value of the first row whose name column holds the name; "" when none does.
std::string VMPropertyValue(const CDataTable& rows, const char* name, const char* nameColumn = "Property");
