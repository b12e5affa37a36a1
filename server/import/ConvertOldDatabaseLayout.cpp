/*
 * Holds the column names and default texts of the old configuration tables and registers them with
 * m_db. DefineOldTables walks the list that OldTableLayouts builds once and hands each table to
 * addtable as two parallel lists. The conversions and version passes look cells up by these table
 * and column names, so a rename here has to be made in the column mappings and passes as well. The
 * tables have to be defined before rows are read into them.
 */
#include "ConvertOldDatabase.h"

#include <utility>
#include <vector>

namespace {

// One old table as plain data. The pointers refer to string literals, which live as long as the
// program, so nothing here is owned or freed.
struct OldTableLayout
{
    // May contain a space, as in "Used Modules"; ReadOldTable, Insert and WriteOldTable are called
    // with the same text.
    const char* name;
    // Column names and their defaults, in the table's order.
    std::vector<std::pair<const char*, const char*>> columns;
};

// The reference stays valid after the call because the list is static, and callers cannot change
// it.
const std::vector<OldTableLayout>& OldTableLayouts()
{
    // Built on the first call and reused afterwards; C++ runs this initialisation once even if two
    // threads arrive together. Every default is text, numbers and flags included: a "120" or a
    // "YES" gets its new type only when a conversion applies its column rules. Column order
    // counts, because ReadOldTable hands columns back in table order and WriteOldTable expects
    // that same order.
    static const std::vector<OldTableLayout> layouts = {
        {"Terminals",
         {{"Name", ""},
          {"TermID", ""},
          {"MAC", ""},
          {"Model", ""},
          {"GROUP", "NONE"},
          {"ICASERVER", ""},
          {"USERNAME", ""},
          {"PASSWORD", ""},
          {"DOMAIN", ""},
          {"PUBAPP", "NO"},
          {"INITPROG", ""},
          {"VIDEO_MODE", "1024x768 70Hz 256 Colors"},
          {"ICAENCRYPTION", "Basic"},
          {"REBOOT_LOSS", "NO"},
          {"ICA_BROWSER", ""},
          {"CUSTOM_MODELINE", ""},
          {"REPLACEABLE", "YES"},
          {"DISABLED", "NO"},
          {"KILL_ICA", "NO"},
          {"KILL_ICA_RETRY", "5"},
          {"PINGTIMEOUT", "1"},
          {"PINGRETRY", "3"},
          {"ICAMONITORINTERVAL", "5"},
          {"ENFORCEPRIMARY", "NO"},
          {"PRIMARYRETRY", "6"},
          {"NSDOMAIN", ""},
          {"SEARCHDOMAIN", ""},
          {"NAMESERVER", ""},
          {"ICAALTERNATEADDRESS", "NO"},
          {"BREVANE", ""},
          {"STATE", "DOWN"},
          {"IPADDRESS", "0.0.0.0"},
          {"FIRMWARE_VERSION", "UNKNOWN"},
          {"LOCKED", "NO"},
          {"HARDWARE_MODEL", "UNKNOWN"},
          {"BOOTROM_VERSION", "UNKNOWN"},
          {"SESSIONID", "0"},
          {"HOSTNAME", ""},
          {"CONNTYPE", "RDP"},
          {"USE_SERVER_GROUPS", "YES"},
          {"USE_MULTISESSION", "NO"},
          {"SHOW_SELECTOR", "YES"},
          {"ENABLE_GROUP_HOTKEYS", "YES"},
          {"GROUP_HOTKEY_PREV", "99"},
          {"GROUP_HOTKEY_NEXT", "105"},
          {"GROUP_HOTKEY_STATE", "4"},
          {"HOTKEYENABLED", "ENABLED"},
          {"HOTKEYCODE", "75"},
          {"HOTKEYSTATE", "4"},
          {"DISABLE_KEYS", ""},
          {"ALLOW_SHADOW", "YES"},
          {"REDIRECTCOMPORTS", "NO"},
          {"REDIRECTDRIVES", "NO"},
          {"REDIRECTPRINTERS", "NO"},
          {"REDIRECTSOUND", "NO"},
          {"REDIRECTSMARTCARDS", "NO"},
          {"EXPERIENCE_SETTING", "0"},
          {"ALLOWCLIENTCLOSE", "YES"},
          {"ALLOWCLIENTSIZING", "YES"}}},
        {"TermServList",
         {{"SERVERID", ""},
          {"TERMSERVNAME", ""},
          {"TERMSERVIP", "0"},
          {"USERNAME", ""},
          {"PASSWORD", ""},
          {"DOMAIN", ""},
          {"METAFRAME", "NO"},
          {"DEVICESERVICES", "NO"},
          {"RDP", "YES"},
          {"LOADBALANCED", "NO"},
          {"MULTISESSION", "NO"},
          {"SERVERUPDATE", "8"},
          {"PROCESSUPDATE", "5"},
          {"SESSIONUPDATE", "8"},
          {"CPU_MIN", "0"},
          {"CPU_MAX", "100"},
          {"MEM_MIN", "0"},
          {"MEM_MAX", "100"},
          {"SESSION_MIN", "0"},
          {"SESSION_MAX", "50"},
          {"Locked", "NO"}}},
        {"BrevaneList", {{"BREVANENAME", "0"}, {"BREVANEIP", "0"}, {"USERNAME", ""}, {"PASSWORD", ""}}},
        {"Used Modules", {{"ModID", ""}, {"TermID", ""}, {"InstID", ""}, {"Order", "1"}, {"Use", "YES"}}},
        {"Modules Values", {{"TermID", ""}, {"InstID", ""}, {"PropName", ""}, {"PropValue", ""}}},
        {"ServerConfig",
         {{"AutoCreate", "YES"},
          {"Replacement", "YES"},
          {"AutoCreateMask", "AutoTerm"},
          {"DisconnectSessions", "YES"},
          {"AllowUnknown", "YES"},
          {"UnknownPassword", ""},
          {"SMTPServer", ""},
          {"BrevaneStartStopEvent", ""},
          {"TerminalServerConnectionEvent", ""},
          {"TerminalConnectionEvent", ""},
          {"TerminalConfigEvent", ""},
          {"InstallFirmwareEvent", ""},
          {"InstallTermcapEvent", ""},
          {"EmailAddresses", ""},
          {"MessageTerminals", ""},
          {"EnableMulticast", "YES"},
          {"EnableSmartMulticast", "YES"},
          {"MulticastAddress", "224.100.100.100"},
          {"MulticastPort", "1758"},
          {"MulticastTTL", "60"},
          {"IGMPVersion", "2"},
          {"IGMPTTL", "1"}}},
        {"TermServGroupTable",
         {{"GroupId", ""},
          {"GroupName", ""},
          {"LoadBalanced", "NO"},
          {"MultiSession", "NO"},
          {"LinkedApp", "NO"},
          {"LinkedAppName", ""},
          {"TerminalServers", ""},
          {"GroupType", "RDP"},
          {"ENFORCEPRIMARY", "NO"},
          {"QUICKFAILOVER", "NO"},
          {"MAINTAINSESSION", "NO"},
          {"STARTSESSION", "NO"},
          {"CONNTYPE", "ICA"},
          {"ICA_BROWSER", ""},
          {"CITRIXPUBAPPNAME", ""},
          {"ICAENCRYPTION", "Basic"},
          {"ALLOW_AUTOLOGIN", "YES"},
          {"Locked", "NO"}}},
        {"LoadBalanceConfigTable",
         {{"GroupId", ""},
          {"CPUWeight", "1.0"},
          {"MemoryWeight", "1.0"},
          {"SessionWeight", "1.0"},
          {"MinQueueTime", "0"},
          {"MaxQueueTime", "120"}}},
    };
    return layouts;
}

}  // namespace

// Gives 0 on every path, so a failure reported by Load has to come from a later step.
int CConvertOldDatabase::DefineOldTables()
{
    for (const OldTableLayout& layout : OldTableLayouts()) {
        // Fresh lists for each table; declared outside the loop, they would carry the columns of
        // earlier tables into later ones.
        CDB_List names, defaults;
        // Both lists grow in step, so the default at position n belongs to the name at position n.
        // BrevaneList, for example, gives BREVANENAME, BREVANEIP, USERNAME and PASSWORD with the
        // defaults "0", "0" and two empty texts.
        for (const auto& [name, value] : layout.columns) {
            names.emplace_back(name);
            defaults.emplace_back(value);
        }
        m_db.addtable(layout.name, names, defaults, true);
    }
    return 0;
}
