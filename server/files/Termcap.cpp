/*
 * Loads a checksummed capability file into INSERT statements and writes such a file from a
 * database. Both directions hash what follows the 20-byte checksum with Sha1HashFile, which leaves
 * the file at offset 0. Loading compares the checksum before it parses the stream, then seeks past
 * it again. Writing reserves the space, saves the tables, reads them back for the hash and fills
 * in the checksum last.
 */
#include "Termcap.h"

#include "ConstructSql.h"
#include "DB.h"
#include "DBStream.h"
#include "EventLog.h"
#include "FilePtr.h"
#include "Sha1.h"
#include "StringArrayEx.h"

#include <array>
#include <cstring>
#include <exception>

namespace {

constexpr long kChecksumSize = 20;

// Maps a table in the file to its runtime table. Cells are taken by position, so columns lists the
// target names in the file's column order, and width says how many of the eight slots count.
struct CapabilityTable {
    const char* fileTable;
    const char* target;
    std::array<const char*, 8> columns;
    size_t width;
};

const CapabilityTable kTerminals{
    "Terminal Capabilities", "TerminalCapabilities", {"Model", "Attribute", "V1", "V2", "V3", "V4", "V5", ""}, 7};
const CapabilityTable kCameras{
    "Camera Capabilities", "CameraCapabilities", {"Model", "Attribute", "V1", "V2", "V3", "V4", "V5", "V6"}, 8};

bool ReadWord(std::FILE* file, uint32_t& word)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ChecksumMatches(std::FILE* file)
{
    Sha1Digest stored{};
    for (uint32_t& word : stored)
        if (!ReadWord(file, word)) return false;
    Sha1Context context;
    Sha1Init(context);
    // ReadWord has moved past the 20 stored bytes, so the hash covers just the rest.
    Sha1HashFile(context, file);
    Sha1Digest actual{};
    Sha1Final(context, actual);
    return stored == actual;
}

// Appends the table's rows; false when it has no columns or a row is short of cells.
bool AppendRows(CDB_Table& table, const CapabilityTable& target, CStringArrayEx& statements)
{
    CDB_List names, cells;
    table.select({}, {}, {"COLNAMES:"}, names);
    if (names.empty()) return false;
    table.getcells(cells);
    // cells is one flat list, row after row: 21 cells in 7 columns make 3 rows, and column 2 of
    // row 1 (both counted from 0) is cell 9.
    const size_t width = names.size(), rows = cells.size() / width;
    for (size_t r = 0; r < rows; ++r) {
        // Statements appended for earlier rows stay in the list when this fails, so a caller has
        // to go by the return value.
        if (r * width + target.width > cells.size()) return false;
        CConstructSql insert;
        insert.SetTable(target.target, CConstructSql::StatementInsert);
        for (size_t c = 0; c < target.width; ++c) insert.AddValueString(target.columns[c], cells[r * width + c], true);
        statements.push_back(insert.GetSql());
    }
    return true;
}

}  // namespace

int LoadTermcap(const std::string& path, CStringArrayEx& statements)
{
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Error opening termcap.db Terminal Capabilities Database");
        return 0;
    }
    if (!ChecksumMatches(file.get())) {
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Termcap.db corrupt");
        return 0;
    }
    CDB db;
    try {
        if (std::fseek(file.get(), kChecksumSize, SEEK_SET) != 0) return 0;
        db.load(file.get());
    } catch (const std::exception&) {
        return 0;
    }
    int result = 1;
    CDB_Table* terminals = db.findtable(kTerminals.fileTable);
    if (!terminals || !AppendRows(*terminals, kTerminals, statements)) result = 0;
    // The camera table may be missing without affecting the result, unlike the terminal table. It
    // is converted even when the terminals have failed.
    if (CDB_Table* cameras = db.findtable(kCameras.fileTable); cameras && !AppendRows(*cameras, kCameras, statements))
        result = 0;
    return result;
}

bool WriteTermcapFile(CDB& db, const std::string& path)
{
    const FilePtr file(std::fopen(path.c_str(), "w+b"));
    if (!file) return false;
    try {
        const uint8_t placeholder[kChecksumSize] = {};
        if (std::fwrite(placeholder, 1, sizeof placeholder, file.get()) != sizeof placeholder) return false;
        db.save(file.get());
        // Besides positioning, this seek is what C requires between writing to a stream and
        // reading from it.
        if (std::fseek(file.get(), kChecksumSize, SEEK_SET) != 0) return false;
        Sha1Context context;
        Sha1Init(context);
        Sha1HashFile(context, file.get());
        Sha1Digest digest{};
        Sha1Final(context, digest);
        uint8_t words[kChecksumSize];
        // Byte 5, for example, is bits 8 to 15 of word 1.
        for (size_t i = 0; i < kChecksumSize; ++i) words[i] = uint8_t(digest[i / 4] >> (8 * (i % 4)));
        // The flush makes a failed write of buffered data show up in the result.
        return std::fseek(file.get(), 0, SEEK_SET) == 0 && std::fwrite(words, 1, sizeof words, file.get()) == sizeof words &&
               std::fflush(file.get()) == 0;
    } catch (const CDBStreamError&) {
        return false;
    }
}
