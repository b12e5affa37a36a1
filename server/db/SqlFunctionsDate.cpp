#include "SqlFunctionsDate.h"

#include "TimeEx.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The largest text a caller's format may produce.
constexpr size_t kMaxFormattedSize = 64 * 1024;

// Days before each month of a common year.
constexpr std::array<int, 12> kDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::tm ToTm(const SYSTEMTIME& time)
{
    std::tm fields{};
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_hour = time.wHour;
    fields.tm_min = time.wMinute;
    fields.tm_sec = time.wSecond;
    fields.tm_wday = time.wDayOfWeek;
    fields.tm_yday = kDaysBeforeMonth[time.wMonth - 1] + time.wDay - 1 + (time.wMonth > 2 && IsLeap(time.wYear) ? 1 : 0);
    fields.tm_isdst = 0;
    return fields;
}

// The Windows runtime's format conventions in glibc's terms.
std::string TranslateFormat(const std::string& format)
{
    static constexpr std::string_view kNoPadding = "dDeFHIjmMrRSTUVWyY";
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%' || i + 1 >= format.size())
        {
            out += format[i];
            continue;
        }
        char next = format[++i];
        const bool alternate = next == '#';
        if (alternate)
        {
            if (i + 1 >= format.size()) break;
            next = format[++i];
        }
        if (next == 'c')
            out += alternate ? "%A, %B %-d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S";
        else if (next == 'x')
            out += alternate ? "%A, %B %-d, %Y" : "%m/%d/%y";
        else if (alternate && kNoPadding.find(next) != std::string_view::npos)
            out += std::string("%-") + next;
        else
            out += std::string("%") + next;
    }
    return out;
}

int MonthFromWord(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> kMonths{"january", "february", "march",     "april",
                                                              "may",     "june",     "july",      "august",
                                                              "september", "october", "november", "december"};
    for (size_t m = 0; m < kMonths.size(); ++m)
        if (word.size() >= 3 && kMonths[m].substr(0, word.size()) == word) return static_cast<int>(m) + 1;
    return 0;
}

bool IsWeekdayWord(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> kDays{"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};
    for (std::string_view day : kDays)
        if (word.size() >= 3 && day.substr(0, word.size()) == word) return true;
    return false;
}

struct Token
{
    enum Kind { Number, Word, Separator } kind;
    std::string text;
};

std::optional<std::vector<Token>> Tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c) || c == ',')
        {
            ++i;
            continue;
        }
        size_t end = i;
        if (std::isdigit(c))
        {
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            tokens.push_back({Token::Number, std::string(text.substr(i, end - i))});
        }
        else if (std::isalpha(c))
        {
            std::string word;
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[end++])));
            if (end < text.size() && text[end] == '.') ++end;  // "Jan." and "a.m."
            tokens.push_back({Token::Word, word});
        }
        else if (c == '/' || c == '-' || c == '.' || c == ':')
        {
            end = i + 1;
            tokens.push_back({Token::Separator, std::string(1, static_cast<char>(c))});
        }
        else
        {
            return std::nullopt;
        }
        i = end;
    }
    return tokens;
}

struct NumberField
{
    int value;
    size_t digits;
};

int ExpandYear(const NumberField& year)
{
    if (year.digits > 2) return year.value;
    return year.value < 30 ? 2000 + year.value : 1900 + year.value;
}

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

enum class ParseResult { Date, NoDate, OutOfRange };

// Fills the fields from the tokens; hour, minute and second stay 0 without a time, and the date
// stays 1899-12-30 without a date.
ParseResult ParseTokens(const std::vector<Token>& tokens, SYSTEMTIME& fields)
{
    std::vector<NumberField> dateNumbers;
    std::vector<int> timeNumbers;
    int month = 0;
    int meridiem = 0;  // 1 AM, 2 PM
    bool hasTime = false;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const Token& token = tokens[i];
        if (token.kind == Token::Word)
        {
            if (token.text == "am" || token.text == "a")
                meridiem = 1;
            else if (token.text == "pm" || token.text == "p")
                meridiem = 2;
            else if (const int m = MonthFromWord(token.text); m != 0 && month == 0)
                month = m;
            else if (!IsWeekdayWord(token.text) && token.text != "t")
                return ParseResult::NoDate;
            continue;
        }
        if (token.kind == Token::Separator) continue;
        if (token.text.size() > 9) return ParseResult::OutOfRange;
        const int value = std::stoi(token.text);
        const bool startsTime = i + 1 < tokens.size() && tokens[i + 1].kind == Token::Separator && tokens[i + 1].text == ":";
        // A second time, or numbers left after a complete one, make no date.
        if (startsTime && hasTime) return ParseResult::NoDate;
        if (startsTime)
        {
            hasTime = true;
            timeNumbers.push_back(value);
            // Minutes and seconds follow after ':'; a '.' fraction of a second is dropped.
            while (i + 2 < tokens.size() && tokens[i + 1].text == ":" && tokens[i + 2].kind == Token::Number &&
                   timeNumbers.size() < 3)
            {
                if (tokens[i + 2].text.size() > 9) return ParseResult::OutOfRange;
                timeNumbers.push_back(std::stoi(tokens[i + 2].text));
                i += 2;
            }
            if (timeNumbers.size() == 3 && i + 2 < tokens.size() && tokens[i + 1].text == "." &&
                tokens[i + 2].kind == Token::Number)
                i += 2;
            if (i + 1 < tokens.size() && tokens[i + 1].text == ":") return ParseResult::NoDate;
            continue;
        }
        const bool hourOnly = i + 1 < tokens.size() && tokens[i + 1].kind == Token::Word &&
                              (tokens[i + 1].text == "am" || tokens[i + 1].text == "pm" || tokens[i + 1].text == "a" ||
                               tokens[i + 1].text == "p");
        if (hourOnly && !hasTime)
        {
            hasTime = true;
            timeNumbers.push_back(value);
            continue;
        }
        dateNumbers.push_back({value, token.text.size()});
    }
    if (meridiem != 0 && !hasTime) return ParseResult::NoDate;

    int year = 1899;
    int day = 30;
    if (month != 0)
    {
        if (dateNumbers.empty() || dateNumbers.size() > 2) return ParseResult::NoDate;
        if (dateNumbers.size() == 1)
        {
            if (dateNumbers[0].digits <= 2)
            {
                day = dateNumbers[0].value;
                year = CurrentYear();
            }
            else
            {
                day = 1;
                year = ExpandYear(dateNumbers[0]);
            }
        }
        else if (dateNumbers[0].digits > 2)
        {
            year = ExpandYear(dateNumbers[0]);
            day = dateNumbers[1].value;
        }
        else
        {
            day = dateNumbers[0].value;
            year = ExpandYear(dateNumbers[1]);
        }
    }
    else if (dateNumbers.size() == 3)
    {
        if (dateNumbers[0].digits > 2)
        {
            year = ExpandYear(dateNumbers[0]);
            month = dateNumbers[1].value;
            day = dateNumbers[2].value;
        }
        else
        {
            month = dateNumbers[0].value;
            day = dateNumbers[1].value;
            year = ExpandYear(dateNumbers[2]);
        }
    }
    else if (dateNumbers.size() == 2)
    {
        month = dateNumbers[0].value;
        if (dateNumbers[1].digits > 2)
        {
            day = 1;
            year = ExpandYear(dateNumbers[1]);
        }
        else
        {
            day = dateNumbers[1].value;
            year = CurrentYear();
        }
    }
    else if (!dateNumbers.empty() || !hasTime)
    {
        return ParseResult::NoDate;
    }
    else
    {
        month = 12;
    }

    int hour = timeNumbers.empty() ? 0 : timeNumbers[0];
    if (meridiem != 0)
    {
        if (hour < 1 || hour > 12) return ParseResult::OutOfRange;
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    const int minute = timeNumbers.size() > 1 ? timeNumbers[1] : 0;
    const int second = timeNumbers.size() > 2 ? timeNumbers[2] : 0;
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return ParseResult::OutOfRange;
    fields.wYear = static_cast<uint16_t>(year);
    fields.wMonth = static_cast<uint16_t>(month);
    fields.wDay = static_cast<uint16_t>(day);
    fields.wHour = static_cast<uint16_t>(hour);
    fields.wMinute = static_cast<uint16_t>(minute);
    fields.wSecond = static_cast<uint16_t>(second);
    return ParseResult::Date;
}

}  // namespace

double TimestampToDate(int64_t timestamp)
{
    double date = 0.0;
    std::memcpy(&date, &timestamp, sizeof date);
    return date;
}

int64_t DateToTimestamp(double date)
{
    int64_t timestamp = 0;
    std::memcpy(&timestamp, &date, sizeof timestamp);
    return timestamp;
}

int CompareTimestamps(int64_t a, int64_t b)
{
    const double first = TimestampToDate(a);
    const double second = TimestampToDate(b);
    if (first > second) return 1;
    if (first < second) return -1;
    return 0;
}

std::string FormatOleDate(const std::string& format, double date)
{
    SYSTEMTIME time;
    if (!OleDateToSystemTime(date, time)) return "Invalid DateTime";
    const std::tm fields = ToTm(time);
    const std::string translated = TranslateFormat(format);
    if (translated.empty()) return {};
    // strftime gives 0 both for a text that does not fit and for an empty text: grow the buffer a
    // few times before taking the text as empty, and never read what it did not write.
    for (size_t size = 256; size <= kMaxFormattedSize; size *= 4)
    {
        std::string buffer(size, '\0');
        const size_t length = std::strftime(buffer.data(), buffer.size(), translated.c_str(), &fields);
        if (length > 0)
        {
            buffer.resize(length);
            return buffer;
        }
    }
    return {};
}

double ParseOleDate(const std::string& text)
{
    const std::optional<std::vector<Token>> tokens = Tokenize(text);
    if (!tokens || tokens->empty()) return 0.0;
    SYSTEMTIME fields;
    switch (ParseTokens(*tokens, fields))
    {
    case ParseResult::NoDate:
        return 0.0;
    case ParseResult::OutOfRange:
        return -1.0;
    case ParseResult::Date:
        break;
    }
    double date = 0.0;
    if (fields.wYear == 1899 && fields.wMonth == 12 && fields.wDay == 30)
        return (fields.wHour * 3600 + fields.wMinute * 60 + fields.wSecond) / 86400.0;
    if (!SystemTimeToOleDate(fields, date)) return -1.0;
    return date;
}
