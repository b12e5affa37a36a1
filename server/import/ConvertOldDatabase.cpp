/*
 * Reads an old configuration file into m_db and converts its tables into the new database. Load
 * defines the old tables, then ReadFile checks the length and, above version 1, the digest, loads
 * the stream and runs the passes its version needs. The table helpers reach m_db by name and pass
 * over a name it does not hold. ConvertAll works on what Load left behind, so it has to come
 * second.
 */
#include "ConvertOldDatabase.h"

#include "DBStream.h"
#include "DataTable.h"
#include "EventLog.h"
#include "FilePtr.h"
#include "ImportValues.h"
#include "LogFile.h"
#include "Sha1.h"

#include <cerrno>
#include <exception>

namespace {

constexpr long kDigestOffset = 4;
// The version takes bytes 0 to 3 and the digest 4 to 23, so the stream starts at 24. Up to version
// 1 there is no digest and the stream starts at 4.
constexpr long kStreamOffset = 24;
// Not enough for a file with a digest: one of 10 to 23 bytes passes this limit and then fails in
// CheckDigest.
constexpr long kMinimumLength = 10;

void ReportError(const std::string& text) { WriteEventLogEntry(EVENTLOG_ERROR_TYPE, text); }

// Leaves the file at its start, where ReadFile goes on to read the version. A failure gives -1,
// which is below kMinimumLength and so counts as corrupt.
long FileLength(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    std::rewind(file);
    return length;
}

uint32_t LittleEndianWord(const unsigned char* bytes)
{
    // Bytes 78 56 34 12 give 0x12345678 on any host. The casts come before the shifts because a
    // top byte of 0x80 or more would not fit a signed int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// 1 when the stored digest matches the bytes from its end to the end of the file, 0 when it does
// not, -1 when it cannot be read whole.
int CheckDigest(std::FILE* file)
{
    unsigned char stored[20];
    if (std::fseek(file, kDigestOffset, SEEK_SET) != 0 || std::fread(stored, 1, sizeof stored, file) != sizeof stored)
        return -1;
    Sha1Context context;
    Sha1Init(context);
    if (std::fseek(file, kStreamOffset, SEEK_SET) != 0) return -1;
    Sha1HashFile(context, file);
    Sha1Digest digest;
    Sha1Final(context, digest);
    for (size_t i = 0; i < digest.size(); ++i)
        if (digest[i] != LittleEndianWord(stored + 4 * i)) return 0;
    return 1;
}

}  // namespace

int CConvertOldDatabase::Load(const std::string& path)
{
    // Comes before the file is opened, so the old tables are defined even when reading fails.
    DefineOldTables();
    try {
        return ReadFile(path);
    } catch (const std::exception& error) {
        GetLogFile().LogAlways("Reading %s failed: %s\n", path.c_str(), error.what());
        return -1;
    }
}

int CConvertOldDatabase::ReadFile(const std::string& path)
{
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        // A new install folder has no earlier configuration to bring over.
        const bool absent = errno == ENOENT;
        // errno was saved in absent first, since building the text or writing the event could
        // change it.
        ReportError("Unable to open configuration file '" + path + "'" +
                    (absent ? ": there is none, as expected in a new install folder (nothing to import)" : ""));
        return -1;
    }
    if (FileLength(file.get()) < kMinimumLength) {
        ReportError("Corrupt configuration files " + path);
        return -1;
    }
    try {
        unsigned char versionBytes[4];
        if (std::fread(versionBytes, 1, sizeof versionBytes, file.get()) != sizeof versionBytes)
            throw CDBStreamError(ENODATA, "no version");
        // The value is signed: FF FF FF FF becomes -1 and is read like version 1, without a
        // digest.
        const int version = int32_t(LittleEndianWord(versionBytes));
        long streamOffset = kDigestOffset;
        if (version > 1) {
            const int digest = CheckDigest(file.get());
            if (digest < 0) return -1;
            if (digest == 0) {
                ReportError("Configuration file '" + path + "' is corrupt");
                return -1;
            }
            streamOffset = kStreamOffset;
        }
        if (std::fseek(file.get(), streamOffset, SEEK_SET) != 0) throw CDBStreamError(errno, "cannot seek");
        m_db.load(file.get());
        // Reached only when the whole stream has loaded; an exception from load skips the passes.
        RunVersionPasses(version);
    } catch (const std::exception& error) {
        // What was read so far stays and is converted all the same; the damage is reported.
        GetLogFile().LogAlways("Reading %s stopped: %s\n", path.c_str(), error.what());
        ReportError("Configuration file '" + path + "' is corrupt");
        return -1;
    }
    return 0;
}

// The passes add up, oldest first: version 2 runs PassA, PassB and PassC, version 3 the last two,
// version 4 only PassC, and other versions none.
void CConvertOldDatabase::RunVersionPasses(int version)
{
    if (version == 2) PassA();
    if (version == 2 || version == 3) PassB();
    if (version >= 2 && version <= 4) PassC();
}

void CConvertOldDatabase::Select(const std::string& table, const CDB_List& whereColumns,
                                 const CDB_List& whereValues, const CDB_List& resultColumns, CDB_List& cells) const
{
    // "TABLES" is a reserved name that asks for the list of tables; the where lists are ignored
    // for it.
    if (table == "TABLES") {
        m_db.listtables(resultColumns, cells);
        return;
    }
    if (CDB_Table* found = m_db.findtable(table)) found->select(whereColumns, whereValues, resultColumns, cells);
}

void CConvertOldDatabase::Insert(const std::string& table, const CDB_List& columns, const CDB_List& values)
{
    if (CDB_Table* found = m_db.findtable(table)) found->insert(columns, values);
}

void CConvertOldDatabase::Update(const std::string& table, const CDB_List& whereColumns, const CDB_List& whereValues,
                                 const CDB_List& setColumns, const CDB_List& setValues)
{
    if (CDB_Table* found = m_db.findtable(table)) found->update(whereColumns, whereValues, setColumns, setValues);
}

void CConvertOldDatabase::ReadOldTable(const std::string& table, AssocArray& out) const
{
    CDB_List names, cells;
    // "COLNAMES:" asks for the column names instead of cells. They then serve as the result
    // columns, so names and cells share one order. An unknown table gives an empty array.
    Select(table, {}, {}, {"COLNAMES:"}, names);
    if (!names.empty()) Select(table, {}, {}, names, cells);
    out = AssocArray(names, cells);
}

void CConvertOldDatabase::WriteOldTable(const std::string& table, const AssocArray& rows)
{
    CDB_Table* found = m_db.findtable(table);
    if (!found) return;
    found->remove({}, {});
    const int columns = rows.GetColumnCount();
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        CDB_List values;
        for (int column = 0; column < columns; ++column) values.push_back(rows.GetAt(column, row));
        // Values go in by position without column names, so rows must keep its columns in the
        // table's order.
        found->insert(values);
    }
}

// Drops one leading tilde and keeps empty items: "~1;2;" gives "1", "2" and "", while an empty
// text gives no items.
void CConvertOldDatabase::SplitList(const std::string& text, CStringArrayEx& list)
{
    if (text.empty()) return;
    size_t start = text[0] == '~' ? 1 : 0;
    for (;;) {
        const size_t end = text.find(';', start);
        list.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return;
        // After a final semicolon start equals the text's length, which substr still accepts,
        // returning the empty last item.
        start = end + 1;
    }
}

void CConvertOldDatabase::RemoveDuplicates(CStringArrayEx& list) { list.RemoveDuplicates(); }

std::string CConvertOldDatabase::MapServerList(const std::string& list, const CDataTable& servers)
{
    CStringArrayEx items;
    // Set before Split, so that repeated items are already dropped while the list fills.
    items.SetAllowDuplicates(false);
    items.Split(StripTildes(list));
    const auto find = [&servers](const char* column, const std::string& item) -> int64_t {
        for (int64_t row = 0; row < servers.GetRowCount(); ++row)
            if (EqualsNoCase(servers.GetString(row, column), item)) return row;
        return -1;
    };
    for (std::string& item : items) {
        // An address match wins over a name match, and case is ignored. With a server named ALPHA
        // of id 7, the item "alpha" becomes "7"; an item that matches no server stays as it is.
        int64_t row = find("IPAddress", item);
        if (row < 0) row = find("Name", item);
        if (row >= 0) item = std::to_string(servers.GetInt64(row, "id"));
    }
    return items.Join();
}

void CConvertOldDatabase::ReportProgress() const
{
    // The callback is optional; calling an empty one would throw.
    if (m_progress) m_progress();
}

int CConvertOldDatabase::ConvertAll(CDBThread& database)
{
    ReportProgress();
    ConvertTerminalServers(database);
    ReportProgress();
    ConvertManagementServers(database);
    ReportProgress();
    ConvertTerminalServerGroups(database);
    ReportProgress();
    // These start empty and go through ConvertTerminals before ConvertServerSettings receives
    // them, so the terminals must be converted before the settings.
    std::string nameServerDomain, searchDomain, nameServer;
    ConvertTerminals(database, nameServerDomain, searchDomain, nameServer);
    ReportProgress();
    ConvertModules(database);
    ReportProgress();
    ConvertServerSettings(database, nameServerDomain, searchDomain, nameServer);
    return 0;
}
