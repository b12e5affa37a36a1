#include "ProductCostFunctions.h"

#include "LinearTextFunctions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

int64_t Bytes(sqlite3_value* value) { return sqlite3_value_bytes(value); }

// The value's bytes as SQLite's own function reads them. A blob is read as a blob: asked for its
// text, it would reach SQLite's own as a text.
std::string_view Content(sqlite3_value* value)
{
    const void* bytes = sqlite3_value_type(value) == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value);
    if (!bytes) return {};
    return {static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value))};
}

// Occurrences of a byte in the value, at least 1.
int64_t Count(sqlite3_value* value, char wanted)
{
    const std::string_view view = Content(value);
    return std::max<int64_t>(1, std::count(view.begin(), view.end(), wanted));
}

// The figures are a release build's on one core, rounded up.
int64_t InstrWork(sqlite3_value** argv)
{
    // A first-byte test at every position, and a memcmp of the needle where it agrees.
    return Bytes(argv[0]) * (3 + Bytes(argv[1]) / 32);
}

int64_t TrimWork(sqlite3_value** argv)
{
    // Every trimmed character is looked for among all the set's characters.
    return Bytes(argv[0]) * Bytes(argv[1]) * 9 / 2;
}

int64_t MatchWork(sqlite3_value** argv, char matchAll)
{
    const int64_t text = Bytes(argv[1]);
    const std::string_view pattern = Content(argv[0]);
    const auto patternBytes = static_cast<int64_t>(pattern.size());
    // Without the many-character wildcard the pattern and the text are walked once together.
    if (pattern.find(matchAll) == std::string_view::npos) return (text + patternBytes) * 3;
    // After it, the rest of the pattern is tried from every position of the text.
    return text * (12 + patternBytes * 5 / 2);
}

int64_t JsonPatchWork(sqlite3_value** argv)
{
    // Each key of the patch is looked for among the target's keys of its object.
    return Count(argv[0], ':') * Count(argv[1], ':') * 4 + (Bytes(argv[0]) + Bytes(argv[1])) * 4;
}

using Linear = bool (*)(sqlite3_context*, sqlite3_value**, CWorkCheck&);

// The linear form first, when there is one; else, or when it does not take the arguments,
// SQLite's own, unless its work (the nanoseconds it may take) is past the bound.
struct Bounded
{
    const char* name;
    int argCount;
    Linear linear;
    int64_t (*work)(sqlite3_value**);
};

constexpr Bounded kBounded[] = {
    {"instr", 2, &LinearText::Instr, &InstrWork},
    {"replace", 3, &LinearText::Replace, nullptr},
    {"trim", 2, [](sqlite3_context* c, sqlite3_value** v, CWorkCheck& w) { return LinearText::Trim(c, v, 3, w); },
     &TrimWork},
    {"ltrim", 2, [](sqlite3_context* c, sqlite3_value** v, CWorkCheck& w) { return LinearText::Trim(c, v, 1, w); },
     &TrimWork},
    {"rtrim", 2, [](sqlite3_context* c, sqlite3_value** v, CWorkCheck& w) { return LinearText::Trim(c, v, 2, w); },
     &TrimWork},
    {"like", 2, [](sqlite3_context* c, sqlite3_value** v, CWorkCheck& w) { return LinearText::Match(c, v, false, w); },
     [](sqlite3_value** v) { return MatchWork(v, '%'); }},
    // An escape character may make any character a literal: SQLite's own, bounded.
    {"like", 3, nullptr, [](sqlite3_value** v) { return MatchWork(v, '%'); }},
    {"glob", 2, [](sqlite3_context* c, sqlite3_value** v, CWorkCheck& w) { return LinearText::Match(c, v, true, w); },
     [](sqlite3_value** v) { return MatchWork(v, '*'); }},
    {"json_patch", 2, nullptr, &JsonPatchWork},
};

template <size_t index>
void BoundedFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    constexpr const Bounded& bounded = kBounded[index];
    auto& builtin = *static_cast<CBuiltinFunction*>(sqlite3_user_data(context));
    if (builtin.Stopped(context)) return;
    CWorkCheck check(builtin.MustStop());
    if (bounded.linear && bounded.linear(context, argv, check)) return;
    if (bounded.work && bounded.work(argv) > kMaxFunctionWork) {
        sqlite3_result_error_toobig(context);
        return;
    }
    builtin.Call(context, argc, argv);
}

template <size_t... index>
int RegisterAll(sqlite3* db, const CBuiltinFunction::StopCheck& mustStop, std::index_sequence<index...>)
{
    int rc = SQLITE_OK;
    ((rc = rc == SQLITE_OK ? CBuiltinFunction::Override(db, kBounded[index].name, kBounded[index].argCount,
                                                        &BoundedFunction<index>, mustStop)
                           : rc),
     ...);
    return rc;
}

}  // namespace

int RegisterProductCostFunctions(sqlite3* db, const CBuiltinFunction::StopCheck& mustStop)
{
    return RegisterAll(db, mustStop, std::make_index_sequence<std::size(kBounded)>());
}
