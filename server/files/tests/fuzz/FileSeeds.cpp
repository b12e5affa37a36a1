// Writes the seeds of the installed-file targets: the text-table database the tests build.
#include "DB.h"

#include <cstdio>
#include <filesystem>

// Exits with 2 on wrong usage, 1 when the seed cannot be opened and 0 after saving. A models file
// already there is overwritten.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const auto folder = std::filesystem::path(argv[1]) / "TextTableDatabase";
    std::filesystem::create_directories(folder);
    CDB db;
    db.addtable("Models", {"Model", "Attribute", "V1"}, {"", "", "none"}, true);
    db.addtable("Empty", {}, {}, true);
    CDB_Table* models = db.findtable("Models");
    models->insert({"M1", "Audio", "yes"});
    // Two values for three columns leave V1 to its default, "none".
    models->insert({"M2", "Video"});
    // Names its columns and skips Attribute.
    models->insert({"Model", "V1"}, {"M3", "\xe9t\xe9"});
    std::FILE* file = std::fopen((folder / "models").c_str(), "wb");
    if (!file) return 1;
    db.save(file);
    std::fclose(file);
    return 0;
}
