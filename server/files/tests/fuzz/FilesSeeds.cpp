// Writes the seeds of the installable-file targets: the text-table database the tests build,
// firmware images of each kind, module texts and names as consoles send them.
#include "DB.h"
#include "InstallFileMakers.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path g_root;

// Each fuzz target has its own folder under g_root, so main must set g_root before the first call.
// A seed of the same name is replaced.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const auto folder = g_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Seed(const std::string& target, const std::string& name, const std::string& text)
{
    Seed(target, name, Bytes(text.begin(), text.end()));
}

// The capability-style database of the round-trip test: defaults, an empty table, a text with
// bytes above 127.
Bytes TextTableDatabase()
{
    CDB db;
    db.addtable("Models", {"Model", "Attribute", "V1"}, {"", "", "none"}, true);
    db.addtable("Empty", {}, {}, true);
    CDB_Table* models = db.findtable("Models");
    models->insert({"M1", "Audio", "yes"});
    models->insert({"M2", "Video"});
    // The t ends the first hex escape, so the value is the three bytes e9 74 e9.
    models->insert({"Model", "V1"}, {"M3", "\xe9t\xe9"});
    Bytes bytes;
    // CDB saves only to a C stream here, so the bytes take a detour through a temporary file. If
    // none can be made, the seed comes out empty.
    std::FILE* file = std::tmpfile();
    if (!file) return bytes;
    db.save(file);
    std::rewind(file);
    // c is an int so that a byte 0xFF, read as 255, is not taken for EOF and does not end the copy
    // early.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    Seed("TextTableDatabase", "models", TextTableDatabase());
    Seed("FirmwareSegments", "linux", FirmwarePlain("4.1", "linux", {4, 8, 16, 8, 4, 32}));
    Seed("FirmwareSegments", "linux-extensions", FirmwarePlain("4.1", "DOS linux", {1, 2, 3, 4, 5, 6, 7}, 3, 2));
    Seed("FirmwareSegments", "dos", FirmwarePlain("DOS", "MS-DOS", {16}));
    Seed("FirmwareSegments", "five-segments", FirmwarePlain("1", "linux", {1, 2, 3, 4, 5}));
    // The lines end in CR LF, LF and a lone CR in turn, which gives the fuzzer each kind of line
    // end to start from.
    Seed("ModuleHeader", "example",
         ModulePlain("ModID\tmymod\r\nVersion\t1.2\nReqFeatures\tAUDIO=YES\rParameters\n"
                     "Volume\t50\tLIST:0,50,100\tSound volume\n",
                     Bytes(16, 0x5A)));
    Seed("ModuleHeader", "comments", ModulePlain("##ModID\tm\n# skipped\nDescription\ta b\tc\n", {}));
    // The seed's file name is a hash of the text, because these names hold slashes: joined to the
    // folder, "/etc/passwd" would replace the whole path.
    for (const char* name : {"termcap.db", "reports\\out.html", "ReportTemplates/a/../b.sql", "/etc/passwd"})
        Seed("InstallName", std::to_string(std::hash<std::string>{}(name)), std::string(name));
    return 0;
}
