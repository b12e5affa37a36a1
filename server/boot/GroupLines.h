#pragma once
// The lines that name a terminal's display clients: their blocks, the screens they start on and
// the groups it may see.
#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;
class CStringArrayEx;
struct ServerTableSet;

// GROUPNAMES, each group's block with its apostrophes, CAMERA_OVERLAY_IDS.
void BuildGroupNameLines(CDBThread& db, const ServerTableSet& tables, const std::string& groupIdList, bool useNames,
                         CStringArrayEx& lines);
// "<group>_START_SCREEN='<screen>'" for the groups of each "Screen<N>_ServerGroups"; screens exist
// for 1 to 5 only, so a larger count gives the same lines.
void BuildStartScreenLines(CDBThread& db, const CDataTable& properties, int64_t screens, CStringArrayEx& lines);
// VISIBLE_GROUPNAMES and VISIBLE_USER_GROUPNAMES, after the 27 display-option lines when asked;
// quoted KEY='value' or bare KEY=value. Returns 0.
int BuildGroupLines(CDBThread& db, const CDataTable& properties, int64_t terminalId, CStringArrayEx& lines,
                    bool withDisplayOptions, bool quoted);
