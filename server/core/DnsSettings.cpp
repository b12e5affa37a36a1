/*
 * Reads the file line by line and keeps the first value after each keyword it knows.
 */
#include "DnsSettings.h"

#include <fstream>
#include <sstream>

DnsSettings ReadDnsSettingsFile(const std::string& path)
{
    DnsSettings settings;
    std::string domain, search;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, value;
        // A blank line or a lone keyword fails the extraction and is skipped. That test comes
        // first, so keyword[0] is the first character of a real word.
        if (!(words >> keyword >> value) || keyword[0] == '#' || keyword[0] == ';') continue;
        // The resolver takes the last "domain" or "search" line.
        if (keyword == "domain") domain = value;
        else if (keyword == "search") search = value;
        else if (keyword == "nameserver")
            settings.nameServers += (settings.nameServers.empty() ? "" : ";") + value;
    }
    settings.domain = domain.empty() ? search : domain;
    return settings;
}
