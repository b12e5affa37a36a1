#include "SqlFunctions.h"

#include "Atoi.h"
#include "PropertyList.h"
#include "SqlFunctionsDate.h"
#include "StringEx.h"
#include "UpTime.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The argument as text; null for SQL NULL.
const char* TextArg(sqlite3_value* value)
{
    return reinterpret_cast<const char*>(sqlite3_value_text(value));
}

void ResultText(sqlite3_context* context, const std::string& text)
{
    sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Tokens as strtok finds them: runs of separators divide, empty tokens do not exist.
bool ListContains(std::string_view item, std::string_view list, std::string_view separators)
{
    size_t start = list.find_first_not_of(separators);
    while (start != std::string_view::npos)
    {
        const size_t end = list.find_first_of(separators, start);
        const std::string_view token = list.substr(start, end == std::string_view::npos ? end : end - start);
        if (EqualNoCase(token, item)) return true;
        if (end == std::string_view::npos) break;
        start = list.find_first_not_of(separators, end);
    }
    return false;
}

void ListContainsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* item = TextArg(argv[0]);
    const char* list = TextArg(argv[1]);
    const char* separators = TextArg(argv[2]);
    const bool found = item && list && ListContains(item, list, separators ? separators : ";");
    sqlite3_result_int(context, found ? 1 : 0);
}

void GetPropertyFromListFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 2 || argc > 3)
    {
        sqlite3_result_error(context, "Wrong number of arguments", -1);
        return;
    }
    const char* name = TextArg(argv[0]);
    const char* list = TextArg(argv[1]);
    if (!name || !list)
    {
        sqlite3_result_int(context, 0);
        return;
    }
    CPropertyList properties;
    try
    {
        properties.Parse(list);
    }
    catch (const std::invalid_argument&)
    {
        // A list that begins or ends with "=" holds no properties.
    }
    const std::string value = properties.GetProperty(name);
    const char* type = argc == 3 ? TextArg(argv[2]) : nullptr;
    if (!type || EqualNoCase(type, "text"))
        ResultText(context, value);
    else if (EqualNoCase(type, "real"))
        sqlite3_result_double(context, Atof(value));
    else
        sqlite3_result_int(context, Atoi(value));
}

void TimestampCompareFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_int(context, CompareTimestamps(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])));
}

void TimestampToFloatFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_double(context, TimestampToDate(sqlite3_value_int64(argv[0])));
}

void TimestampToInt64Function(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_int64(context, DateToTimestamp(sqlite3_value_double(argv[0])));
}

void TimestampToStringFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* format = TextArg(argv[0]);
    if (!format)
    {
        sqlite3_result_error(context, "timestamptostring: the format is NULL", -1);
        return;
    }
    ResultText(context, FormatOleDate(format, TimestampToDate(sqlite3_value_int64(argv[1]))));
}

void StringToTimestampFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* text = TextArg(argv[0]);
    sqlite3_result_double(context, ParseOleDate(text ? text : ""));
}

void TimespanFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    ResultText(context, CUpTime(sqlite3_value_int64(argv[0])).Format(true));
}

void FileNameOnlyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* path = TextArg(argv[0]);
    if (!path)
    {
        ResultText(context, {});
        return;
    }
    const std::string_view text(path);
    const size_t separator = text.rfind('\\');
    ResultText(context, std::string(separator == std::string_view::npos ? text : text.substr(separator + 1)));
}

struct FunctionEntry
{
    const char* name;
    int argCount;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
};

}  // namespace

int RegisterPureSqlFunctions(sqlite3* handle)
{
    static constexpr FunctionEntry kFunctions[] = {
        {"listcontains", 3, ListContainsFunction},
        {"getpropertyfromlist", -1, GetPropertyFromListFunction},
        {"timestampcompare", 2, TimestampCompareFunction},
        {"timestamptofloat", 1, TimestampToFloatFunction},
        {"timestamptoint64", 1, TimestampToInt64Function},
        {"timestamptostring", 2, TimestampToStringFunction},
        {"stringtotimestamp", 1, StringToTimestampFunction},
        {"timespan", 1, TimespanFunction},
        {"fnameonly", 1, FileNameOnlyFunction},
    };
    for (const FunctionEntry& entry : kFunctions)
    {
        const int rc = sqlite3_create_function(handle, entry.name, entry.argCount,
                                               SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, entry.function,
                                               nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
