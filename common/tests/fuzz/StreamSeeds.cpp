// Writes the seeds of the stream targets: the golden streams and the tables the tests build.
#include "BlowFish.h"
#include "DataTableArray.h"
#include "ScrambledPassword.h"
#include "SqlQuery.h"
#include "SqlVariableArray.h"
#include "TableFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::filesystem::path g_root;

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
    Seed("TaggedRecords", "table", Stream(Counters()));
    Seed("TableCsv", "every-kind", Counters().ToCsv());
}
void ArraySeeds()
{
    CDataTable idName = IdNameTable(), every = Counters(), empty;
    std::string bytes;
    CDataTableArray({&idName, &every}).ToBuffer(bytes);
    Seed("TableArrayStream", "two-tables", bytes);
    Seed("TaggedRecords", "table-array", bytes);
    CDataTableArray({&empty}).ToBuffer(bytes);
    Seed("TableArrayStream", "one-empty-table", bytes);
    CDataTableArray().ToBuffer(bytes);
    Seed("TableArrayStream", "no-tables", bytes);
}

void QuerySeeds()
{
    CSqlQuery query;
    query.SetSql("UPDATE Terminals SET Value = ? WHERE TerminalId = ? AND Attribute = ?");
    query.AddVariable("value", std::string("O'Brien \"x\""));
    query.AddVariable("id", int64_t{5000000000});
    query.AddVariable("attribute", 7);
    CSqlVariable ratio("ratio", 2.5);
    CSqlVariable none;
    none.SetName("none");
    CSqlVariableArray variables = query.GetVariables();
    variables.push_back(ratio);
    variables.push_back(none);
    std::string bytes;
    variables.ToBytes(bytes);
    Seed("VariableArrayStream", "every-type", bytes);
    CSqlVariableArray().ToBytes(bytes);
    Seed("VariableArrayStream", "empty", bytes);
    query.ToBytes(bytes);
    Seed("QueryStream", "update", bytes);
    Seed("TaggedRecords", "query", bytes);
    CSqlQuery plain;
    plain.SetSql("SELECT 1");
    plain.ToBytes(bytes);
    Seed("QueryStream", "no-variables", bytes);
}

void SecretSeeds()
{
    CBlowFish cipher;
    static const uint8_t key[] = "fuzzing key";
    cipher.SetKey(key, sizeof key - 1);
    Seed("BlowfishHex", "secret", cipher.EncryptToHex("secret"));
    Seed("BlowfishHex", "two-blocks", cipher.EncryptToHex("Halvorix vCenter 2009!"));
    CScrambledPassword password;
    password.SetPlain("password");
    Seed("ScrambledPassword", "password", password.GetScrambled());
    password.SetPlain(std::string(300, 'p'));
    Seed("ScrambledPassword", "long", password.GetScrambled());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    TableSeeds();
    ArraySeeds();
    QuerySeeds();
    SecretSeeds();
    return 0;
}
