#pragma once
// The ICASERVER line of a terminal's own terminal servers and the BREVANE line of the management
// servers it may contact.
#include <string>

class CConfigurationServer;
class CStringArrayEx;

// One item per listed id, in list order: host name with useNames, else IP address; "" for an
// unknown id.
void BuildTerminalServerLine(CConfigurationServer& server, const std::string& serverIdList, bool useNames,
                             CStringArrayEx& lines);
// The partner servers of the list (every one with AutoSync on), in the order read.
void BuildPartnerServerLine(CConfigurationServer& server, const std::string& partnerIdList, bool useNames,
                            CStringArrayEx& lines);
