/*
 * Turns a header number into the title or subtitle text of a wizard page, by a binary search in a
 * constant table. The numbers have gaps, for instance 152 is followed by 169, so a number cannot
 * serve as an array index. A new row has to go in at its place by number and with a number of its
 * own, because the search relies on that order. Several texts stand under more than one number,
 * such as 213 and 215, so a change of wording may have to be made in each of those rows.
 */
#include "TermPropWizardHeaders.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Kept in number order for the search.
const std::pair<int, const char*> kHeaders[] = {
    {131, "Terminal Name"},
    {132, "Enter the name for this terminal, select the terminal group to which this terminal belongs, or choose to copy the configuration from another terminal."},
    {133, "Terminal Hardware "},
    {134, "Select the manufacturer and model of this terminal."},
    {135, "Terminal Connection Type"},
    {136, "Select the type of connection this terminal will make to the Terminal Server. "},
    {137, "Citrix ICA Configuration"},
    {138, "Choose the settings for Citrix ICA. "},
    {139, "Citrix Published Applications"},
    {140, "Enter the published application this terminal should run. Enter the ICA browser if necessary to help the terminal find the published application."},
    {141, "Display Client Selection"},
    {142, "Select the Display Clients to use on this terminal"},
    {143, "Log In Information"},
    {144, "Enter the log in information to log in automatically. Leave the log in information blank or fill only some of the fields to force manual log in.                     "},
    {145, "Video Resolution"},
    {146, "Select the video resolution for this terminal."},
    {147, "Module Selection"},
    {148, "Select the modules that load on this terminal at boot up."},
    {149, "Monitoring Configuration"},
    {150, "Select the setting for how often the Terminal Server status is monitored by this terminal."},
    {151, "Corviskline Server Monitor List"},
    {152, "This terminal will establish a monitoring connection to all Corviskline Servers in this list."},
    {169, "Replace an existing terminal"},
    {170, "Choose the terminal you wish to replace"},
    {171, "Terminal Group Name"},
    {172, "Group Connection Type"},
    {173, "Enter the name for the terminal group"},
    {174, "Display Client Selection"},
    {175, "Select the Display Clients to use on this terminal group"},
    {176, "Group Video Resolution"},
    {177, "Select the video resolution for this group"},
    {178, "Select the type of connection this group will make to the Terminal Server. "},
    {179, "Citrix Published Applications"},
    {180, "Enter the published application this group should run. Enter the ICA browser if necessary to help terminals in this group find the published application."},
    {181, "Citrix ICA Configuration"},
    {182, "Choose the Citrix ICA settings for this group. "},
    {183, "Module Selection for this Group"},
    {184, "Select the modules that load on Terminals in this group at boot up."},
    {213, "Terminal Mode Selection"},
    {214, "Select the operating modes for this terminal"},
    {215, "Terminal Mode Selection"},
    {216, "Select the operating modes for this terminal"},
    {217, "Terminal Interface Options"},
    {218, "Select the display client selector and main menu options that will be available on the terminal."},
    {219, "Terminal Interface Options"},
    {220, "Select the display client selector and main menu options that will be available on the terminal."},
    {233, "WinKolt Settings"},
    {234, "Select the local devices to be redirected, the experience settings and client control settings."},
    {235, "WinKolt Settings"},
    {236, "Select the local devices to be redirected, the experience settings and client control settings. These settings apply only to Windows clients."},
    {267, "Terminal Options"},
    {268, "Select the options for this terminal."},
    {269, "Terminal Group Options"},
    {270, "Select the options for terminals in this group."},
    {276, "MultiMonitor Video Settings"},
    {277, "Select the number of monitors and a video mode for each monitor."},
    {278, "MultiMonitor Video Settings"},
    {279, "Select the number of monitors and a vdieo mode for each monitor."},
    {280, "Display Client Selection"},
    {281, "Select the Display Clients to put on each monitor"},
    {282, "Display Client Selection"},
    {283, "Select the Display Clients to put on each monitor"},
    {284, "Screen Options"},
    {285, "Set the options for each screen."},
    {286, "Screen Options"},
    {287, "Set the options for each screen."},
    {288, "Monitor Layout"},
    {289, "Select the physical monitor layout and the layout of the terminal server sessions."},
    {290, "Monitor Layout"},
    {291, "Select the physical monitor layout and the layout of the terminal server sessions."},
    {300, "Hotkey Configuration"},
    {301, "Configure the hotkeys to apply to this terminal"},
    {302, "Hotkey Configuration"},
    {303, "Select the hotkeys to apply to this Terminal Group."},
    {328, "Complete the Workstation Display Client Configuration"},
    {329, "Select one or more workstations to add to this display client"},
};

}  // namespace

// Takes any number and returns its text as a string of the caller's own. A number without a row
// gives an empty string and no error; as every row holds some text, an empty result can only mean
// that the number is unknown. Spaces at the end of a text are returned as they stand in the table.
std::string TermPropWizardHeaderText(int number)
{
    // Finds the first row whose number is not below the wanted one. The comparison takes a row on
    // the left and a plain number on the right, so no dummy row is needed for the search, and the
    // text plays no part in it. For 152 it stops at row 152, for 160 at row 169, and for 400 it
    // reaches the end.
    const auto found = std::lower_bound(std::begin(kHeaders), std::end(kHeaders), number,
                                        [](const auto& row, int wanted) { return row.first < wanted; });
    // The end test must come first, since the end position cannot be read. The second test turns
    // away a near hit: 160 stopped at row 169, the numbers differ, and the result is empty.
    return found != std::end(kHeaders) && found->first == number ? found->second : "";
}
