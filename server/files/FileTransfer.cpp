/*
 * Moves files block by block, with one table of slots for uploads and one for downloads, both
 * guarded by m_mutex. An init call resumes a matching transfer or takes a slot, and the id it
 * gives is the slot's index, or -1 for failure. Block calls then pass that id with block numbers
 * that count up from 1 and get back a status. BusySlot checks the id and session and CheckSequence
 * the number; the block that completes the announced size, or an error on the file, releases the
 * slot.
 */
#include "FileTransfer.h"

#include "FileHelpers.h"
#include "InstallDirectory.h"
#include "InstallName.h"
#include "SecretFile.h"
#include "StringEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint32_t kMinimumBlock = 10240;

FilePtr CreateForWriting(const std::string& path)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and mode
    // 0600 gives a new file to its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FilePtr file(::fdopen(fd, "wb"));
    // A failed fdopen leaves the descriptor open, and no FilePtr owns it.
    if (!file) ::close(fd);
    return file;
}

}  // namespace

std::string DownloadInstallName(const std::string& name)
{
    const std::string given = DiskPath(name);
    const CStringEx text(given);
    const bool underReportFolder =
        text.CompareLeftNoCase("reports") == 0 || text.CompareLeftNoCase("reporttemplates") == 0;
    return underReportFolder ? given : GetFileNameFromPath(given);
}

CFileTransfer::CFileTransfer(const CInstallDirectory& folder)
    : m_folder(folder), m_clock([] { return std::chrono::steady_clock::now(); })
{
}

void CFileTransfer::UploadInit(std::string& name, uint32_t size, uint32_t& lastBlock, int32_t& id,
                               const FileTransferOwner& owner)
{
    std::lock_guard lock(m_mutex);
    id = -1;
    const std::string part = GetFileNameFromPath(DiskPath(name));
    if (part.empty() || part == "." || part == ".." || !m_folder.MakeStagingFolder()) return;
    const std::optional<std::string> path = ResolveInstallName(m_folder.Path(), "tmp/" + part);
    if (!path) return;
    name = *path;
    // Two writers of one file would spoil it for both: the newer upload takes it.
    if (const int32_t resumed = Resume(m_uploads, *path, size, owner, true); resumed >= 0) {
        lastBlock = m_uploads[size_t(resumed)].lastBlock;
        id = resumed;
        return;
    }
    // The slot comes before the file, since CreateForWriting empties an existing file and an
    // upload refused for lack of a slot must leave it as it was.
    const int32_t taken = TakeSlot(m_uploads, owner);
    if (taken < 0) return;
    CInstallDirectory::RemoveDatabaseSideFiles(*path);
    FilePtr file = CreateForWriting(*path);
    if (!file) return;
    FileTransferSlot& slot = m_uploads[size_t(taken)];
    slot = FileTransferSlot{*path, 0, size, 0, false, false, std::move(file), m_clock(), owner};
    lastBlock = 0;
    id = taken;
}

void CFileTransfer::UploadBlock(int32_t id, uint32_t block, uint32_t length, const uint8_t* bytes, uint32_t& status,
                                const FileTransferOwner& owner)
{
    std::lock_guard lock(m_mutex);
    FileTransferSlot* slot = BusySlot(m_uploads, id, owner);
    const Sequence sequence = slot ? CheckSequence(*slot, block) : Sequence::OutOfOrder;
    if (sequence == Sequence::OutOfOrder) {
        status = kOutOfOrder;
        return;
    }
    std::FILE* file = slot->file.get();
    if (sequence == Sequence::Restart) {
        slot->lastBlock = slot->done = 0;
        // Buffered bytes are flushed first, or they would land in the file after the cut;
        // ftruncate does not move the position, hence the seek.
        if (std::fflush(file) != 0 || ::ftruncate(fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            status = kWriteError;
            Release(*slot);
            return;
        }
    }
    // done does not exceed size, so the subtraction cannot wrap, whereas done + length could. With
    // size 100 and done 80, a block of 30 fails.
    if (length > slot->size - slot->done || (length > 0 && std::fwrite(bytes, 1, length, file) != length)) {
        status = kWriteError;
        Release(*slot);
        return;
    }
    slot->done += length;
    slot->lastBlock = block;
    slot->lastUse = m_clock();
    if (slot->done != slot->size) {
        status = kMore;
        return;
    }
    // Closing writes out the last buffered bytes and can fail, so it is done here for its result;
    // release() keeps Release from closing the file a second time.
    const bool flushed = std::fclose(slot->file.release()) == 0;
    status = flushed ? kComplete : kWriteError;
    Release(*slot);
}

// False means the file was refused as secret. A bad name, a file that cannot be opened or a lack
// of slots returns true with id -1, so callers have to look at both.
bool CFileTransfer::DownloadInit(std::string& name, uint32_t& size, uint32_t& lastBlock, int32_t& id,
                                 bool deleteAfter, bool secretsAllowed, const FileTransferOwner& owner)
{
    std::lock_guard lock(m_mutex);
    id = -1;
    const std::optional<std::string> path = ResolveInstallName(m_folder.Path(), DownloadInstallName(name));
    if (!path) return true;
    FilePtr file(std::fopen(path->c_str(), "rb"));
    if (!file) return true;
    // Judged by what was opened, so a file swapped in after the look cannot pass.
    if (!secretsAllowed && IsSecretFile(fileno(file.get()), *path)) return false;
    StartDownload(std::move(file), *path, size, lastBlock, id, deleteAfter, owner);
    if (id >= 0) name = *path;
    return true;
}

void CFileTransfer::DownloadInitOpenFile(FilePtr file, const std::string& name, uint32_t& size, uint32_t& lastBlock,
                                         int32_t& id, const FileTransferOwner& owner)
{
    std::lock_guard lock(m_mutex);
    id = -1;
    StartDownload(std::move(file), name, size, lastBlock, id, false, owner);
}

void CFileTransfer::StartDownload(FilePtr file, const std::string& path, uint32_t& size, uint32_t& lastBlock,
                                  int32_t& id, bool deleteAfter, const FileTransferOwner& owner)
{
    struct stat info{};
    if (!file || ::fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > UINT32_MAX)
        return;
    size = uint32_t(info.st_size);
    // On a resume the slot carries on with its own open file at its own position, and the one
    // passed in is closed on return.
    if (const int32_t resumed = Resume(m_downloads, path, size, owner, false); resumed >= 0) {
        lastBlock = m_downloads[size_t(resumed)].lastBlock;
        id = resumed;
        return;
    }
    const int32_t taken = TakeSlot(m_downloads, owner);
    if (taken < 0) return;
    m_downloads[size_t(taken)] =
        FileTransferSlot{path, 0, size, 0, false, deleteAfter, std::move(file), m_clock(), owner};
    lastBlock = 0;
    id = taken;
}

uint32_t CFileTransfer::DownloadBlockBytes(uint32_t size)
{
    // Up to 204800 bytes the minimum of 10240 applies; a file of 1000000 asks for 50000, before
    // the cap of kMaxDownloadBlock. Size alone decides, so blocks keep one length until the last.
    return std::min(std::max(kMinimumBlock, size / 20), kMaxDownloadBlock);
}

void CFileTransfer::DownloadBlock(int32_t id, uint32_t block, std::string& bytes, uint32_t& status,
                                  const FileTransferOwner& owner)
{
    std::lock_guard lock(m_mutex);
    bytes.clear();
    FileTransferSlot* slot = BusySlot(m_downloads, id, owner);
    const Sequence sequence = slot ? CheckSequence(*slot, block) : Sequence::OutOfOrder;
    if (sequence == Sequence::OutOfOrder) {
        status = kOutOfOrder;
        return;
    }
    if (sequence == Sequence::Restart) {
        slot->lastBlock = slot->done = 0;
        std::rewind(slot->file.get());
    }
    // Never past the size announced: a file that grew meanwhile still ends where it said.
    const uint32_t wanted = std::min(DownloadBlockBytes(slot->size), slot->size - slot->done);
    bytes.resize(wanted);
    const size_t read = std::fread(bytes.data(), 1, wanted, slot->file.get());
    bytes.resize(read);
    if (read < wanted) {
        // The file shrank under the transfer: it cannot complete.
        status = kWriteError;
        Release(*slot);
        return;
    }
    slot->done += uint32_t(read);
    slot->lastBlock = block;
    slot->lastUse = m_clock();
    if (slot->done != slot->size) {
        status = kMore;
        return;
    }
    status = kComplete;
    // Deleting waits for the last block, so a transfer that breaks off keeps its file.
    if (slot->deleteAfter) ::unlink(slot->fileName.c_str());
    Release(*slot);
}

// Looks for a running transfer of the same path. The same account with the same size gets it back;
// with another size the old transfer is dropped. A different account's transfer is dropped if
// takeOver is set and otherwise left to run beside the new one.
int32_t CFileTransfer::Resume(Table& table, const std::string& path, uint32_t size, const FileTransferOwner& owner,
                              bool takeOver)
{
    for (size_t i = 0; i < table.size(); ++i) {
        FileTransferSlot& slot = table[i];
        if (slot.free || !EqualNoCase(slot.fileName, path)) continue;
        const bool sameAccount = slot.owner.account == owner.account;
        if (!sameAccount && !takeOver) continue;
        if (sameAccount && slot.size == size) {
            // BusySlot compares sessions, so a client that comes back under a new session must be
            // entered here or its blocks would be refused.
            slot.owner.session = owner.session;
            slot.owner.life = owner.life;
            slot.lastUse = m_clock();
            return int32_t(i);
        }
        Release(slot);
    }
    return -1;
}

int32_t CFileTransfer::TakeSlot(Table& table, const FileTransferOwner& owner)
{
    const auto now = m_clock();
    size_t held = 0;
    size_t heldByAccount = 0;
    for (FileTransferSlot& slot : table) {
        if (slot.free) continue;
        if (slot.owner.Ended()) {
            Release(slot);
            continue;
        }
        // Slots idle for kIdleLimit do not count against the quotas, as they can be reclaimed
        // below; session 0 is not counted either.
        if (owner.session == 0 || slot.owner.session == 0 || now - slot.lastUse >= kIdleLimit) continue;
        held += slot.owner.session == owner.session;
        heldByAccount += slot.owner.account == owner.account;
    }
    if (held >= kMaxSessionSlots || heldByAccount >= kMaxAccountSlots) return -1;
    // The order of choice is a free slot, then an idle one, then a new one up to kMaxBusySlots.
    // Slots are reused in place, because clients hold their indexes as ids.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].free) return int32_t(i);
    for (size_t i = 0; i < table.size(); ++i) {
        if (now - table[i].lastUse < kIdleLimit) continue;
        Release(table[i]);
        return int32_t(i);
    }
    if (table.size() >= kMaxBusySlots) return -1;
    table.emplace_back();
    return int32_t(table.size() - 1);
}

FileTransferSlot* CFileTransfer::BusySlot(Table& table, int32_t id, const FileTransferOwner& owner)
{
    if (id < 0 || size_t(id) >= table.size()) return nullptr;
    FileTransferSlot& slot = table[size_t(id)];
    if (slot.free || slot.owner.session != owner.session) return nullptr;
    return &slot;
}

CFileTransfer::Sequence CFileTransfer::CheckSequence(const FileTransferSlot& slot, uint32_t block)
{
    // After block 3, block 4 is next, block 1 restarts and a repeated 3 is out of order. On a new
    // slot block 1 passes here as next, since lastBlock is 0.
    if (block == slot.lastBlock + 1) return Sequence::Next;
    if (block == 1 && slot.lastBlock != 0) return Sequence::Restart;
    return Sequence::OutOfOrder;
}

void CFileTransfer::Release(FileTransferSlot& slot)
{
    // What was written so far stays on disk; the slot's other fields keep their old values until
    // it is assigned again.
    slot.file.reset();
    slot.free = true;
}
