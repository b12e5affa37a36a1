#include "LinearTextFunctions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool HasLetter(std::string_view text)
{
    for (const char c : text)
        if (Fold(static_cast<unsigned char>(c)) >= 'a' && Fold(static_cast<unsigned char>(c)) <= 'z') return true;
    return false;
}

// The bytes of a value as text (or blob), and whether it is SQL NULL.
struct Bytes
{
    const unsigned char* data = nullptr;
    size_t size = 0;
};

Bytes TextBytes(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    return {text, text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0};
}

// The leftmost occurrence of `needle` in `hay` at or after `from`; npos when none, or when the
// statement is to stop first (`check` then says so). With `fold`, ASCII letters compare without
// case (Knuth-Morris-Pratt over the folded bytes, linear).
size_t Find(std::string_view hay, std::string_view needle, size_t from, bool fold, CWorkCheck& check)
{
    if (from > hay.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    if (!fold || !HasLetter(needle)) {
        // Piece by piece, each overlapping the next by the needle's length less one.
        for (size_t start = from;;) {
            const size_t end = std::min(hay.size(), start + CWorkCheck::kPiece + needle.size() - 1);
            const void* found = end - start < needle.size()
                                    ? nullptr
                                    : memmem(hay.data() + start, end - start, needle.data(), needle.size());
            const size_t at = found ? static_cast<const char*>(found) - hay.data() : std::string_view::npos;
            if (check.Stop(found ? at + needle.size() - start : end - start)) return std::string_view::npos;
            if (found) return at;
            if (end == hay.size()) return std::string_view::npos;
            start = end - (needle.size() - 1);
        }
    }
    const auto at = [&](std::string_view s, size_t i) { return Fold(static_cast<unsigned char>(s[i])); };
    // A like runs once a row: the table of a short needle, the usual one, is no allocation.
    size_t shortBorder[64];
    std::vector<size_t> longBorder(needle.size() > std::size(shortBorder) ? needle.size() : 0);
    size_t* const border = longBorder.empty() ? shortBorder : longBorder.data();
    border[0] = 0;
    for (size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && at(needle, i) != at(needle, k)) k = border[k - 1];
        if (at(needle, i) == at(needle, k)) ++k;
        border[i] = k;
    }
    for (size_t i = from, k = 0, walked = 0; i < hay.size(); ++i) {
        while (k > 0 && at(hay, i) != at(needle, k)) k = border[k - 1];
        if (at(hay, i) == at(needle, k)) ++k;
        if (k == needle.size()) return check.Stop(walked) ? std::string_view::npos : i + 1 - k;
        if (++walked == CWorkCheck::kPiece) {
            if (check.Stop(walked)) return std::string_view::npos;
            walked = 0;
        }
    }
    return std::string_view::npos;
}

bool EqualAt(std::string_view text, size_t at, std::string_view part, bool fold)
{
    if (at + part.size() > text.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[at + i]);
        const auto b = static_cast<unsigned char>(part[i]);
        if (a != b && (!fold || Fold(a) != Fold(b))) return false;
    }
    return true;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Ends the call as its statement's stop asks; true, as for a call answered.
bool Interrupted(sqlite3_context* context)
{
    sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    return true;
}

}  // namespace

namespace LinearText
{

std::optional<bool> MatchAllOnly(std::string_view pattern, std::string_view text, bool glob, CWorkCheck& check)
{
    // SQLite reads both as C strings.
    pattern = UpToNul(pattern);
    text = UpToNul(text);
    const char all = glob ? '*' : '%';
    for (const char c : pattern) {
        // Beyond ASCII SQLite compares decoded characters; a single-character wildcard or a set is
        // no substring.
        if (static_cast<unsigned char>(c) >= 0x80 || c == (glob ? '?' : '_') || (glob && c == '[')) return std::nullopt;
    }
    // Only ASCII letters compare without case, and an ASCII byte always starts a character, so
    // byte comparison answers as the character comparison does.
    const bool fold = !glob;
    const size_t firstAll = pattern.find(all);
    if (firstAll == std::string_view::npos) return text.size() == pattern.size() && EqualAt(text, 0, pattern, fold);
    const size_t lastAll = pattern.rfind(all);
    const std::string_view head = pattern.substr(0, firstAll);
    const std::string_view tail = pattern.substr(lastAll + 1);
    if (text.size() < head.size() + tail.size() || !EqualAt(text, 0, head, fold) ||
        !EqualAt(text, text.size() - tail.size(), tail, fold))
        return false;
    // Each part between wildcards at its leftmost place leaves the most room for the rest.
    const std::string_view between = text.substr(0, text.size() - tail.size());
    size_t at = head.size();
    std::string_view middle = pattern.substr(firstAll + 1, lastAll - firstAll);
    while (!middle.empty()) {
        const size_t end = middle.find(all);
        const std::string_view part = middle.substr(0, end);
        middle.remove_prefix(end == std::string_view::npos ? middle.size() : end + 1);
        if (part.empty()) continue;
        const size_t found = Find(between, part, at, fold, check);
        if (found == std::string_view::npos) return false;
        at = found + part.size();
    }
    return true;
}

bool Match(sqlite3_context* context, sqlite3_value** argv, bool glob, CWorkCheck& check)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
        // Built so, SQLite's own matches no blob at all; otherwise it matches a blob as a text.
        static const bool blobsNeverMatch = sqlite3_compileoption_used("SQLITE_LIKE_DOESNT_MATCH_BLOBS") != 0;
        if (!blobsNeverMatch) return false;
        sqlite3_result_int(context, 0);
        return true;
    }
    const Bytes pattern = TextBytes(argv[0]);
    const Bytes text = TextBytes(argv[1]);
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (sqlite3_value_bytes(argv[0]) > limit) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return true;
    }
    if (!pattern.data || !text.data) return true;
    const std::optional<bool> matched =
        MatchAllOnly({reinterpret_cast<const char*>(pattern.data), pattern.size},
                     {reinterpret_cast<const char*>(text.data), text.size}, glob, check);
    if (check.Stopped()) return Interrupted(context);
    if (!matched) return false;
    sqlite3_result_int(context, *matched ? 1 : 0);
    return true;
}

bool Instr(sqlite3_context* context, sqlite3_value** argv, CWorkCheck& check)
{
    const int haystackType = sqlite3_value_type(argv[0]);
    const int needleType = sqlite3_value_type(argv[1]);
    if (haystackType == SQLITE_NULL || needleType == SQLITE_NULL) return true;
    const bool blobs = haystackType == SQLITE_BLOB && needleType == SQLITE_BLOB;
    // A blob searched as text or in a text is SQLite's own to convert.
    if (!blobs && (haystackType == SQLITE_BLOB || needleType == SQLITE_BLOB)) return false;
    const auto* haystack = static_cast<const unsigned char*>(blobs ? sqlite3_value_blob(argv[0])
                                                                   : sqlite3_value_text(argv[0]));
    const size_t haystackBytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    const auto* needle = static_cast<const unsigned char*>(blobs ? sqlite3_value_blob(argv[1])
                                                                 : sqlite3_value_text(argv[1]));
    const size_t needleBytes = static_cast<size_t>(sqlite3_value_bytes(argv[1]));
    if (needleBytes == 0) {
        sqlite3_result_int(context, 1);
        return true;
    }
    if (!needle || (haystackBytes && !haystack)) {
        sqlite3_result_error_nomem(context);
        return true;
    }
    if (needleBytes > haystackBytes) {
        sqlite3_result_int(context, 0);
        return true;
    }
    // A text is searched at the start of each character only: a needle that begins inside one
    // can match only at the very start.
    if (!blobs && IsContinuation(needle[0])) {
        sqlite3_result_int(context, std::memcmp(haystack, needle, needleBytes) == 0);
        return true;
    }
    const size_t offset = Find({reinterpret_cast<const char*>(haystack), haystackBytes},
                               {reinterpret_cast<const char*>(needle), needleBytes}, 0, false, check);
    if (check.Stopped()) return Interrupted(context);
    if (offset == std::string_view::npos) {
        sqlite3_result_int(context, 0);
        return true;
    }
    int64_t position = 1;
    if (blobs) position += static_cast<int64_t>(offset);
    else
        for (size_t i = 1; i <= offset; ++i) position += IsContinuation(haystack[i]) ? 0 : 1;
    sqlite3_result_int64(context, position);
    return true;
}

bool Replace(sqlite3_context* context, sqlite3_value** argv, CWorkCheck& check)
{
    const Bytes text = TextBytes(argv[0]);
    if (!text.data) return true;
    const Bytes pattern = TextBytes(argv[1]);
    if (!pattern.data) return true;
    if (pattern.data[0] == 0) {
        sqlite3_result_value(context, argv[0]);
        return true;
    }
    const Bytes replacement = TextBytes(argv[2]);
    if (!replacement.data) return true;
    const int64_t limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    // SQLite's own allocates the text's length and a terminator first.
    if (static_cast<int64_t>(text.size) + 1 > limit) {
        sqlite3_result_error_toobig(context);
        return true;
    }
    const std::string_view hay(reinterpret_cast<const char*>(text.data), text.size);
    const std::string_view needle(reinterpret_cast<const char*>(pattern.data), pattern.size);
    const std::string_view with(reinterpret_cast<const char*>(replacement.data), replacement.size);
    // A one-byte pattern may match at every byte: it is counted and replaced piece by piece, with
    // no search call for each match.
    const bool oneByte = needle.size() == 1;
    int64_t matches = 0;
    if (oneByte) {
        for (size_t at = 0; at < hay.size(); at += CWorkCheck::kPiece) {
            const std::string_view piece = hay.substr(at, CWorkCheck::kPiece);
            matches += std::count(piece.begin(), piece.end(), needle[0]);
            if (check.Stop(piece.size())) return Interrupted(context);
        }
    } else {
        for (size_t at = Find(hay, needle, 0, false, check); at != std::string_view::npos;
             at = Find(hay, needle, at + needle.size(), false, check))
            ++matches;
        if (check.Stopped()) return Interrupted(context);
    }
    const int64_t outBytes =
        static_cast<int64_t>(hay.size()) + matches * (static_cast<int64_t>(with.size()) - static_cast<int64_t>(needle.size()));
    if (outBytes > limit) {
        sqlite3_result_error_toobig(context);
        return true;
    }
    std::unique_ptr<char, decltype(&sqlite3_free)> out(
        static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(outBytes) + 1)), &sqlite3_free);
    if (!out) {
        sqlite3_result_error_nomem(context);
        return true;
    }
    char* write = out.get();
    if (oneByte) {
        for (size_t at = 0; at < hay.size(); at += CWorkCheck::kPiece) {
            const std::string_view piece = hay.substr(at, CWorkCheck::kPiece);
            for (const char c : piece) {
                if (c != needle[0]) *write++ = c;
                else write = static_cast<char*>(std::memcpy(write, with.data(), with.size())) + with.size();
            }
            if (check.Stop(piece.size())) return Interrupted(context);
        }
    } else {
        size_t from = 0;
        for (size_t at = Find(hay, needle, 0, false, check); at != std::string_view::npos;
             at = Find(hay, needle, from, false, check)) {
            write = static_cast<char*>(std::memcpy(write, hay.data() + from, at - from)) + (at - from);
            write = static_cast<char*>(std::memcpy(write, with.data(), with.size())) + with.size();
            from = at + needle.size();
        }
        if (check.Stopped()) return Interrupted(context);
        write = static_cast<char*>(std::memcpy(write, hay.data() + from, hay.size() - from)) + (hay.size() - from);
    }
    *write = 0;
    sqlite3_result_text64(context, out.release(), static_cast<sqlite3_uint64>(outBytes), sqlite3_free, SQLITE_UTF8);
    return true;
}

bool Trim(sqlite3_context* context, sqlite3_value** argv, int sides, CWorkCheck& check)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return true;
    const Bytes text = TextBytes(argv[0]);
    if (!text.data) return true;
    const auto* set = sqlite3_value_text(argv[1]);
    if (!set) return true;
    // A character set of single bytes: one look-up per byte. Longer characters are SQLite's own.
    bool inSet[256] = {};
    int64_t setLength = 0;
    for (const unsigned char* c = set; *c; ++c, ++setLength) {
        if (*c >= 0x80) return false;
        inSet[*c] = true;
    }
    // SQLite's own keeps a pointer and a length for each character, as a value under the length limit.
    const int64_t limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    if (setLength * static_cast<int64_t>(sizeof(char*) + sizeof(unsigned)) > limit) {
        sqlite3_result_error_toobig(context);
        return true;
    }
    size_t start = 0;
    size_t end = text.size;
    // Piece by piece, so that a long run of trimmed bytes still looks at the statement's stop.
    if (sides & 1)
        while (start < end) {
            const size_t from = start;
            const size_t pieceEnd = std::min(end, start + CWorkCheck::kPiece);
            while (start < pieceEnd && inSet[text.data[start]]) ++start;
            if (check.Stop(start - from)) return Interrupted(context);
            if (start < pieceEnd) break;
        }
    if (sides & 2)
        while (end > start) {
            const size_t from = end;
            const size_t pieceStart = end - std::min(end - start, CWorkCheck::kPiece);
            while (end > pieceStart && inSet[text.data[end - 1]]) --end;
            if (check.Stop(from - end)) return Interrupted(context);
            if (end > pieceStart) break;
        }
    sqlite3_result_text64(context, reinterpret_cast<const char*>(text.data) + start, end - start, SQLITE_TRANSIENT,
                          SQLITE_UTF8);
    return true;
}

}  // namespace LinearText
