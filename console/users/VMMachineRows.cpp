/*
 * Adds a header and six rows in a fixed order, looking the values up by property name except for
 * the memory text. It neither clears nor shows the list, which is left to the caller.
 */
#include "VMMachineRows.h"

#include "RightViewPage.h"
#include "VMObjectRows.h"

void AddMachineRows(RightViewPage& page, const CDataTable& rows, const std::string& memory)
{
    page.AddHeaderRow("Virtual Machine Summary", " ", 0);
    page.AddRow("Name", VMPropertyValue(rows, "Name"), 0);
    page.AddRow("Host Name", VMPropertyValue(rows, "HostName"), 0);
    page.AddRow("IP Address", VMPropertyValue(rows, "IPAddress"), 0);
    page.AddRow("Guest OS", VMPropertyValue(rows, "GuestOSName"), 0);
    page.AddRow("Memory Size", memory, 0);
    page.AddRow("CPU Count", VMPropertyValue(rows, "CPUCount"), 0);
}
