/*
 * Wraps SQLite's default VFS and exchanges the first 16 bytes of main database files on their way
 * in and out. Open pairs each of our file objects with an inner one that does the real work; Read
 * and Write translate the header, and the other calls are forwarded. Both headers are 16 bytes
 * long, so offsets, sizes and locks mean the same on either side. Registration fills g_inner and
 * g_vfs, on which all of this depends.
 */
#include "HeaderVfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Fifteen characters and the terminating zero fill the 16 bytes exactly.
constexpr char kSqliteHeader[16] = "SQLite format 3";
constexpr sqlite3_int64 kHeaderSize = 16;

// The VFS that was the default before ours; set before ours is registered and not changed
// afterwards.
sqlite3_vfs* g_inner = nullptr;

// Our file object; the inner VFS's file object follows it in the same allocation.
struct HeaderFile {
    // Has to be the first member: SQLite hands back a sqlite3_file pointer, which is cast to
    // HeaderFile.
    sqlite3_file base;
    sqlite3_file* inner;
    // False for journals, WAL and temporary files, whose bytes are never translated.
    bool mainDb;
};

sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<HeaderFile*>(f)->inner; }

bool Overlaps(sqlite3_int64 offset) { return offset < kHeaderSize; }

// Reads the 16 header bytes as stored; false when the file is shorter or the read fails.
bool StoredHeader(sqlite3_file* inner, char out[16])
{
    // A file under 16 bytes gives SQLITE_IOERR_SHORT_READ, which counts as no header.
    return inner->pMethods->xRead(inner, out, static_cast<int>(kHeaderSize), 0) == SQLITE_OK;
}

// Replaces the part of [offset, offset+amount) that lies in bytes 0-15 with the matching bytes of
// `header`.
void Patch(void* buf, int amount, sqlite3_int64 offset, const char* header)
{
    // With offset 8 and amount 100 the end is 16, so header bytes 8-15 land in buf[0..7]. From
    // offset 16 on the loop does not run.
    const sqlite3_int64 end = std::min<sqlite3_int64>(kHeaderSize, offset + amount);
    for (sqlite3_int64 i = offset; i < end; ++i) static_cast<char*>(buf)[i - offset] = header[i];
}

int Close(sqlite3_file* f)
{
    sqlite3_file* inner = Inner(f);
    return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
}

int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    auto* hf = reinterpret_cast<HeaderFile*>(f);
    const int rc = hf->inner->pMethods->xRead(hf->inner, buf, amount, offset);
    // A short read still goes on: the header may be complete although the requested range runs
    // past the end of the file.
    if (!hf->mainDb || !Overlaps(offset) || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)) return rc;
    char stored[16];
    // A full read from offset 0 already holds the header, which saves the second read.
    const bool whole = offset == 0 && amount >= kHeaderSize && rc == SQLITE_OK;
    if (whole) std::memcpy(stored, buf, sizeof stored);
    else if (!StoredHeader(hf->inner, stored)) return rc;
    // The decision rests on all 16 stored bytes, because a partial read could not tell the two
    // headers apart.
    if (std::memcmp(stored, kHeaderVfsFileHeader, sizeof stored) == 0) Patch(buf, amount, offset, kSqliteHeader);
    return rc;
}

int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    auto* hf = reinterpret_cast<HeaderFile*>(f);
    const auto* methods = hf->inner->pMethods;
    if (!hf->mainDb || !Overlaps(offset)) return methods->xWrite(hf->inner, buf, amount, offset);
    // A file that SQLite's own header already marks stays as it is.
    char stored[16];
    // A new, empty file has no stored header, so it goes on below and receives ours.
    if (StoredHeader(hf->inner, stored) && std::memcmp(stored, kSqliteHeader, sizeof stored) == 0)
        return methods->xWrite(hf->inner, buf, amount, offset);
    // The part of this write inside the header: 16 for a 4096-byte page at offset 0, 4 for 4 bytes
    // at offset 8.
    const sqlite3_int64 head = std::min<sqlite3_int64>(kHeaderSize - offset, amount);
    // Only bytes equal to SQLite's header are exchanged; other content is written as given.
    if (std::memcmp(buf, kSqliteHeader + offset, static_cast<size_t>(head)) != 0)
        return methods->xWrite(hf->inner, buf, amount, offset);
    char patched[16];
    std::memcpy(patched, buf, static_cast<size_t>(head));
    Patch(patched, static_cast<int>(head), offset, kHeaderVfsFileHeader);
    // The buffer belongs to SQLite and is const, so the header goes out from a copy and the rest
    // straight from the buffer. A 4096-byte page becomes 16 bytes at 0 and 4080 at 16; if the
    // first write fails, the second is not tried.
    int rc = methods->xWrite(hf->inner, patched, static_cast<int>(head), offset);
    if (rc == SQLITE_OK && amount > head)
        rc = methods->xWrite(hf->inner, static_cast<const char*>(buf) + head, static_cast<int>(amount - head),
                             offset + head);
    return rc;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Inner(f)->pMethods->xTruncate(Inner(f), size); }
int Sync(sqlite3_file* f, int flags) { return Inner(f)->pMethods->xSync(Inner(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Inner(f)->pMethods->xFileSize(Inner(f), size); }
int Lock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xLock(Inner(f), level); }
int Unlock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xUnlock(Inner(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Inner(f)->pMethods->xFileControl(Inner(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f)); }

int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return Inner(f)->pMethods->xShmMap(Inner(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Inner(f)->pMethods->xShmLock(Inner(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Inner(f)->pMethods->xShmBarrier(Inner(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Inner(f)->pMethods->xShmUnmap(Inner(f), deleteFlag); }

// Version 2: the WAL index's shared memory is the inner file's, but no memory-mapped page fetch,
// so every page read and write of the database file still comes through Read and Write above.
const sqlite3_io_methods kMethods = {
    2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* hf = reinterpret_cast<HeaderFile*>(f);
    // Null tells SQLite that there is nothing to close, should the open fail before the methods
    // are set.
    hf->base.pMethods = nullptr;
    // The space behind our object is there because szOsFile asks for both sizes.
    hf->inner = reinterpret_cast<sqlite3_file*>(hf + 1);
    hf->inner->pMethods = nullptr;
    hf->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (hf->mainDb && name && (flags & SQLITE_OPEN_CREATE)) {
        // Databases hold configuration and user data: only the owner may read them.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // For an existing file O_EXCL fails and its mode stays as it is. Other failures are left
        // for the inner xOpen to report.
        if (fd >= 0) ::close(fd);
    }
    const int rc = g_inner->xOpen(g_inner, name, hf->inner, flags, outFlags);
    // Follows the inner file and not rc: SQLite calls xClose even after a failed open when methods
    // are set, and the inner file then needs it.
    if (hf->inner->pMethods) hf->base.pMethods = &kMethods;
    return rc;
}

// The inner VFS must receive its own pointer, not ours, since its methods may read their data from
// it.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_inner->xDelete(g_inner, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_inner->xAccess(g_inner, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_inner->xFullPathname(g_inner, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_inner->xDlOpen(g_inner, name); }
void DlError(sqlite3_vfs*, int n, char* msg) { g_inner->xDlError(g_inner, n, msg); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* sym))(void) { return g_inner->xDlSym(g_inner, handle, sym); }
void DlClose(sqlite3_vfs*, void* handle) { g_inner->xDlClose(g_inner, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_inner->xRandomness(g_inner, n, out); }
int SleepMicros(sqlite3_vfs*, int micros) { return g_inner->xSleep(g_inner, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_inner->xCurrentTime(g_inner, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_inner->xGetLastError(g_inner, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_inner->xCurrentTimeInt64(g_inner, out); }

sqlite3_vfs g_vfs;

int DoRegister()
{
    // Has to come before our own registration: afterwards the default would be this VFS, and every
    // call would forward to itself.
    g_inner = sqlite3_vfs_find(nullptr);
    if (!g_inner) return SQLITE_ERROR;
    g_vfs = sqlite3_vfs{};
    // Version 2 ends with xCurrentTimeInt64; the system-call methods of version 3 are not offered.
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(HeaderFile)) + g_inner->szOsFile;
    g_vfs.mxPathname = g_inner->mxPathname;
    g_vfs.zName = kHeaderVfsName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = SleepMicros;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace

int RegisterHeaderVfs()
{
    static std::once_flag once;
    static int result = SQLITE_OK;
    // Concurrent first callers wait here until the result is set.
    std::call_once(once, [] { result = DoRegister(); });
    return result;
}
