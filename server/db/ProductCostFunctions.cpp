#include "ProductCostFunctions.h"

#include "BuiltinFunction.h"

#include <cstring>

namespace {

struct Costed
{
    const char* name;
    int argCount;
    // The work of one pair of bytes compared: pattern matching steps far more slowly than memcmp.
    int64_t weight;
};

constexpr Costed kCosted[] = {
    {"instr", 2, 1}, {"replace", 3, 1}, {"trim", 2, 1},  {"ltrim", 2, 1},      {"rtrim", 2, 1},
    {"like", 2, 16}, {"like", 3, 16},   {"glob", 2, 16}, {"json_patch", 2, 1},
};

void BoundedFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto& builtin = *static_cast<CBuiltinFunction*>(sqlite3_user_data(context));
    if (FunctionWork(builtin.Name().c_str(), argc, argv) > kMaxFunctionWork) {
        sqlite3_result_error_toobig(context);
        return;
    }
    builtin.Call(context, argc, argv);
}

}  // namespace

int64_t FunctionWork(const char* name, int argc, sqlite3_value** argv)
{
    if (argc < 2) return 0;
    for (const Costed& costed : kCosted) {
        if (std::strcmp(costed.name, name) != 0) continue;
        // Both lengths are at most SQLite's 2^31: the product with a small weight fits.
        return int64_t{sqlite3_value_bytes(argv[0])} * sqlite3_value_bytes(argv[1]) * costed.weight;
    }
    return 0;
}

int RegisterProductCostFunctions(sqlite3* db)
{
    for (const Costed& costed : kCosted)
        if (const int rc = CBuiltinFunction::Override(db, costed.name, costed.argCount, &BoundedFunction); rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}
