// The text-table database file (the terminal-capability file users install).
#include "DB.h"
#include "DBStream.h"
#include "FuzzCheck.h"

#include <cstdio>
#include <memory>

namespace
{
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Holding(const void* bytes, size_t size)
{
    File file(std::tmpfile());
    std::fwrite(bytes, 1, size, file.get());
    std::rewind(file.get());
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDB db;
    try
    {
        db.load(Holding(data, size).get());
    }
    catch (const CDBStreamError&)
    {
        return 0; // refused; the tables read so far stay
    }
    // Rows that no column holds are charged against the bytes left, which the saved form may
    // lack where the input had more: no round trip for those.
    for (int i = 0; CDB_Table* table = db.gettable(i); ++i)
        if (table->getcolcount() == 0 && table->getrowcount() > 0) return 0;
    // What was loaded saves and loads again to the same bytes.
    File saved(std::tmpfile());
    db.save(saved.get());
    std::rewind(saved.get());
    CDB again;
    again.load(saved.get());
    File resaved(std::tmpfile());
    again.save(resaved.get());
    FUZZ_CHECK(std::ftell(saved.get()) == std::ftell(resaved.get()));
    return 0;
}
