// Writes the seeds of the stream targets: the golden streams and the tables the tests build.
#include "TableFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Set by main before any seed is written.
std::filesystem::path g_root;

// Creates the target's folder when needed and replaces a seed of the same name. Binary mode keeps
// the stream bytes unchanged.
void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const auto folder = g_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

CDataTable Counters()
{
    CDataTable table = EveryKind();
    table.AddKeyColumn("C3");
    // The explicit length keeps the leading NUL, at which a plain C string would end.
    table.SetBlobAt(1, 4, CBlob(std::string_view("\0\1\2", 3)));
    table.SetLastInsertRowId(41);
    table.SetChangeCount(3);
    return table;
}

void TableSeeds()
{
    Seed("TableStream", "empty", Stream(CDataTable()));
    Seed("TableStream", "id-name", Stream(IdNameTable()));
    Seed("TableStream", "every-kind", Stream(Counters()));
}
} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted; otherwise nothing is written and the exit code is 2.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    TableSeeds();
    return 0;
}
