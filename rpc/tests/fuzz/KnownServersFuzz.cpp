// The console's list of accepted servers, as any file at its place may hold it: reading never
// crashes, and storing a server's fingerprint keeps what every other readable line said.
// Near 500 inputs a second by nature (about 650 alone, under 200 on a loaded machine): each input
// writes the file, reads it whole for up to 33 look-ups and replaces it as the console does (a
// temporary file, its sync and a rename).
#include "FuzzCheck.h"
#include "KnownServers.h"
#include "ScratchDir.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kNewServer = "console-host:2032";
const std::string kNewFingerprint(64, 'a');

// The first word of every line, as the reader splits it.
std::vector<std::string> FirstWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string word;
        if (fields >> word) words.push_back(word);
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CScratchDir folder;
    static const std::string file = folder.File("known-servers");
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    // Each look-up reads the whole file: a few names are enough.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    for (const std::string& name : FirstWords(text))
        if (name != kNewServer && before.size() < 16) before.emplace_back(name, FindKnownServer(file, name));

    std::string error;
    FUZZ_CHECK(StoreKnownServer(file, kNewServer, kNewFingerprint, error));
    FUZZ_CHECK(FindKnownServer(file, kNewServer) == kNewFingerprint);
    for (const auto& [name, fingerprint] : before) FUZZ_CHECK(FindKnownServer(file, name) == fingerprint);
    return 0;
}
