/*
 * Converts dates between three forms: a double counting days from 1899-12-30, the same 64 bits
 * held in an integer, and text. For output, a date is split into calendar fields and strftime
 * writes it, after the Windows format directives have been put into glibc's terms piece by piece.
 * For input, the text is first screened for foreign characters, then CTokens feeds ParseTokens,
 * which collects date and time numbers and decides their meaning at the end. A CWorkCheck can cut
 * the input short at any point, so ParseOleDate asks whether it stopped before it believes a
 * result.
 */
#include "SqlFunctionsDate.h"

#include "TimeEx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The largest text a caller's format may produce, its terminator included; a longer one is an
// error.
constexpr size_t kMaxFormattedSize = 64 * 1024;
// Format characters translated and written at a time: at most some 40 characters written for
// every 3 read ("%#c"), far less than kMaxFormattedSize.
constexpr size_t kFormatPiece = 1024;

// Days before each month of a common year.
constexpr std::array<int, 12> kDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// 2000 is a leap year, 1900 is not.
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
    // tm_yday counts from 0. For 1 March 2024 this is 59 + 1 - 1 + 1 = 60, the last 1 being the
    // leap day. The month must be 1 to 12, as it indexes the table.
    fields.tm_yday = kDaysBeforeMonth[time.wMonth - 1] + time.wDay - 1 + (time.wMonth > 2 && IsLeap(time.wYear) ? 1 : 0);
    fields.tm_isdst = 0;
    return fields;
}

// The Windows runtime's format conventions in glibc's terms, for whole directives from `at` on
// until about kFormatPiece characters of the format are read; `at` moves past them.
std::string TranslateFormat(std::string_view format, size_t& at)
{
    // Directives whose leading zeros "#" removes on Windows; glibc writes that as "-", so "%#d"
    // becomes "%-d" and gives 5 instead of 05.
    static constexpr std::string_view kNoPadding = "dDeFHIjmMrRSTUVWyY";
    std::string out;
    // Limits only where a directive may begin. One begun before the limit is read to its end, so a
    // piece never splits a directive.
    const size_t stop = std::min(format.size(), at + kFormatPiece);
    size_t i = at;
    for (; i < stop; ++i)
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
            if (i + 1 >= format.size())
            {
                // A format that ends in "%#" loses those two characters. Without the jump to the
                // end, the next call would start at the "#" and print it.
                i = format.size();
                break;
            }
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
    at = i;
    return out;
}

// Takes a lower-case word, as CTokens delivers it, and accepts a month's name or its first three
// or more letters: "sep" and "sept" give 9, "ma" gives 0, and so does anything longer than the
// name.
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

// A Number holds digits only, a Word lower-case letters without a closing dot, a Separator a
// single character.
struct Token
{
    enum Kind { Number, Word, Separator } kind;
    std::string text;
};

// Whether every character may stand in a date: a text with any other is no date. False too once
// `check` stops the walk.
bool OnlyDateCharacters(std::string_view text, bool& anyToken, CWorkCheck& check)
{
    // Stays false for a text of blanks and commas only, which ParseOleDate treats as no date.
    anyToken = false;
    for (const char character : text)
    {
        if (check.Stop(1)) return false;
        const unsigned char c = static_cast<unsigned char>(character);
        if (std::isspace(c) || c == ',') continue;
        if (!std::isalnum(c) && c != '/' && c != '-' && c != '.' && c != ':') return false;
        anyToken = true;
    }
    return true;
}

// The tokens of a text read one at a time, the next two in view (a date looks no further ahead),
// so a long text costs no memory for its tokens. The text holds only OnlyDateCharacters. Once
// `check` stops the walk the tokens end there.
class CTokens
{
public:
    CTokens(std::string_view text, CWorkCheck& check) : m_text(text), m_check(check) { Fill(); }

    bool AtEnd() const { return m_count == 0; }
    // The token `ahead` places after the current one (0: the current one); null past the end.
    const Token* Peek(size_t ahead) const
    {
        // The window is a ring: with m_first at 2, the token one ahead is in slot 0. Advance
        // reuses the slots, so a pointer from here must not be used after it.
        return ahead < m_count ? &m_window[(m_first + ahead) % m_window.size()] : nullptr;
    }
    void Advance(size_t count = 1)
    {
        for (; count > 0 && m_count > 0; --count)
        {
            m_first = (m_first + 1) % m_window.size();
            --m_count;
        }
        Fill();
    }

private:
    // Tops the window up to three tokens and leaves it shorter at the end of the text or after a
    // stop.
    void Fill()
    {
        while (m_count < m_window.size())
        {
            Token& slot = m_window[(m_first + m_count) % m_window.size()];
            if (!Read(slot)) return;
            ++m_count;
        }
    }

    bool Read(Token& token)
    {
        // The blanks and commas skipped before a token are charged as work along with it.
        const size_t from = m_at;
        while (m_at < m_text.size() && (std::isspace(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == ','))
            ++m_at;
        if (m_at == m_text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
        size_t end = m_at;
        token.text.clear();
        if (std::isdigit(c))
        {
            while (end < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[end]))) ++end;
            token.kind = Token::Number;
            token.text.assign(m_text.substr(m_at, end - m_at));
        }
        else if (std::isalpha(c))
        {
            while (end < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[end])))
                token.text += static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[end++])));
            if (end < m_text.size() && m_text[end] == '.') ++end;  // "Jan." and "a.m."
            token.kind = Token::Word;
        }
        else
        {
            // "12:30" thus becomes three tokens: 12, ":" and 30.
            end = m_at + 1;
            token.kind = Token::Separator;
            token.text.assign(1, static_cast<char>(c));
        }
        m_at = end;
        // The token at which the check stops is not delivered, so the caller sees the end of the
        // text.
        return !m_check.Stop(end - from);
    }

    std::string_view m_text;
    CWorkCheck& m_check;
    size_t m_at = 0;
    std::array<Token, 3> m_window{};
    size_t m_first = 0;
    size_t m_count = 0;
};

struct NumberField
{
    int value;
    size_t digits;
};

int ExpandYear(const NumberField& year)
{
    // The digits written decide, not the value: "29" is 2029, "30" is 1930, and "0029" stays the
    // year 29.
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
ParseResult ParseTokens(CTokens& tokens, SYSTEMTIME& fields)
{
    // The first three numbers of the date, and how many there were: more make no date.
    std::vector<NumberField> dateNumbers;
    // Goes on counting when dateNumbers is full, so a fourth number is noticed without being
    // stored.
    size_t dateCount = 0;
    std::vector<int> timeNumbers;
    int month = 0;
    int meridiem = 0;  // 1 AM, 2 PM
    bool hasTime = false;
    // False past the end as well, so it may be asked about any place ahead.
    const auto isText = [&](size_t ahead, std::string_view text) {
        const Token* token = tokens.Peek(ahead);
        return token && token->text == text;
    };
    for (; !tokens.AtEnd(); tokens.Advance())
    {
        // Refers to a slot of the window, so value and digits are copied out before any Advance
        // below.
        const Token& token = *tokens.Peek(0);
        if (token.kind == Token::Word)
        {
            // Weekdays and the "t" of "2024-05-06T10:00" are passed over. A second month name
            // falls through to the last branch and makes the text no date.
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
        // Separators between date numbers carry no meaning: "5/6/2024" and "5-6-2024" read alike.
        if (token.kind == Token::Separator) continue;
        // Nine digits always fit an int; std::stoi would throw on a number too large for one.
        if (token.text.size() > 9) return ParseResult::OutOfRange;
        const int value = std::stoi(token.text);
        const size_t digits = token.text.size();
        const bool startsTime = tokens.Peek(1) && tokens.Peek(1)->kind == Token::Separator && isText(1, ":");
        // A second time, or numbers left after a complete one, make no date.
        if (startsTime && hasTime) return ParseResult::NoDate;
        if (startsTime)
        {
            hasTime = true;
            timeNumbers.push_back(value);
            // Minutes and seconds follow after ':'; a '.' fraction of a second is dropped.
            while (isText(1, ":") && tokens.Peek(2) && tokens.Peek(2)->kind == Token::Number && timeNumbers.size() < 3)
            {
                if (tokens.Peek(2)->text.size() > 9) return ParseResult::OutOfRange;
                timeNumbers.push_back(std::stoi(tokens.Peek(2)->text));
                // Leaves the number just used as the current token, which the outer loop then
                // passes. In "10:20:30.5" the walk goes from 10 to 20 to 30, and the step below
                // skips ".5".
                tokens.Advance(2);
            }
            if (timeNumbers.size() == 3 && isText(1, ".") && tokens.Peek(2) && tokens.Peek(2)->kind == Token::Number)
                tokens.Advance(2);
            // A colon left over, as in "10:20:30:40" or "10:", makes the text no date.
            if (isText(1, ":")) return ParseResult::NoDate;
            continue;
        }
        // In "5 pm" the 5 is the hour; the word itself is read in the next round and sets
        // meridiem.
        const bool hourOnly = tokens.Peek(1) && tokens.Peek(1)->kind == Token::Word &&
                              (isText(1, "am") || isText(1, "pm") || isText(1, "a") || isText(1, "p"));
        if (hourOnly && !hasTime)
        {
            hasTime = true;
            timeNumbers.push_back(value);
            continue;
        }
        if (dateNumbers.size() < 3) dateNumbers.push_back({value, digits});
        ++dateCount;
    }
    if (meridiem != 0 && !hasTime) return ParseResult::NoDate;
    if (dateCount > 3) return ParseResult::NoDate;

    // The date of a text with only a time: day zero of the count, together with the month 12 set
    // further down.
    int year = 1899;
    int day = 30;
    if (month != 0)
    {
        // Beside a month name stand one or two numbers. "May 5" is in the current year, "May 2024"
        // is the first of the month, and both "5 May 24" and "2024 May 5" give 5 May 2024.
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
        // A first number of more than two digits is the year, as in "2024-05-06". Otherwise the
        // month comes first: "5/6/24" is 6 May 2024.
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
        // "5/2024" is 1 May 2024, while "5/6" is 6 May of the current year.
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
        // A lone number without a month name, or neither number nor time, as in "Monday".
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
        // The remainder turns 12 into 0, so 12 am gives 0, 12 pm gives 12 and 5 pm gives 17.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    const int minute = timeNumbers.size() > 1 ? timeNumbers[1] : 0;
    const int second = timeNumbers.size() > 2 ? timeNumbers[2] : 0;
    // The day is not held against its month: 31 April passes here and goes on to
    // SystemTimeToOleDate.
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
    // Copies the bits; a conversion by value would yield the integer as a number instead of the
    // date.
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
    // Compared as doubles because the integers order negative dates backwards: the bits of -2.0
    // make a larger integer than those of -1.0.
    const double first = TimestampToDate(a);
    const double second = TimestampToDate(b);
    if (first > second) return 1;
    if (first < second) return -1;
    return 0;
}

std::optional<std::string> FormatOleDate(std::string_view format, double date)
{
    SYSTEMTIME time;
    // A date that cannot be split gives this text as a normal result; the empty optional is kept
    // for output that is too long.
    if (!OleDateToSystemTime(date, time)) return "Invalid DateTime";
    const std::tm fields = ToTm(time);
    // Piece by piece, each far shorter written than strftime's buffer, so that strftime's 0 means
    // an empty piece; a text past the longest result ends the work there, whatever the format's
    // length.
    std::string buffer(kMaxFormattedSize, '\0');
    std::string text;
    for (size_t at = 0; at < format.size();)
    {
        const std::string piece = TranslateFormat(format, at);
        // Happens when only a closing "%#" was left; `at` has moved on, so the loop still ends.
        if (piece.empty()) continue;
        text.append(buffer.data(), std::strftime(buffer.data(), buffer.size(), piece.c_str(), &fields));
        if (text.size() >= kMaxFormattedSize) return std::nullopt;
    }
    return text;
}

std::optional<double> ParseOleDate(std::string_view text, CWorkCheck& check)
{
    bool anyToken = false;
    const bool dateCharacters = OnlyDateCharacters(text, anyToken, check);
    // Comes first because a stopped screening also returns false and would pass for "no date".
    if (check.Stopped()) return std::nullopt;
    if (!dateCharacters || !anyToken) return 0.0;
    CTokens tokens(text, check);
    SYSTEMTIME fields;
    const ParseResult result = ParseTokens(tokens, fields);
    // After a stop the tokens ended early, and a cut text may have parsed as a different date.
    if (check.Stopped()) return std::nullopt;
    switch (result)
    {
    case ParseResult::NoDate:
        // The same value as midnight without a date, whereas a date with impossible numbers gives
        // -1.
        return 0.0;
    case ParseResult::OutOfRange:
        return -1.0;
    case ParseResult::Date:
        break;
    }
    double date = 0.0;
    // Day zero needs no day count, so the result is just the fraction of the day: 06:00 is 21600 /
    // 86400 = 0.25.
    if (fields.wYear == 1899 && fields.wMonth == 12 && fields.wDay == 30)
        return (fields.wHour * 3600 + fields.wMinute * 60 + fields.wSecond) / 86400.0;
    if (!SystemTimeToOleDate(fields, date)) return -1.0;
    return date;
}
