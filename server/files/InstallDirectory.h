#pragma once
// The install folder: its staging folder "tmp/" for uploaded and received files, the one rule by
// which every installer moves a file into place, and the deletion of named files. Names that come
// from consoles and partner servers go through ResolveInstallName.
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDataTable;

class CInstallDirectory
{
public:
    // The folder gets a trailing '/' when it has none; '\' becomes '/'.
    explicit CInstallDirectory(std::string folder);

    const std::string& Path() const { return m_folder; }
    std::string StagingFolder() const { return m_folder + "tmp/"; }
    // Creates "tmp/" when it is missing; false when it cannot be made.
    bool MakeStagingFolder() const;

    // Copies or moves source into place. An empty destination becomes the install folder plus the
    // source's file name; on return it holds the destination path. 0 done; -1 the destination exists
    // and overwrite is off; EACCES for a destination outside the folder or one of its protected
    // files; otherwise the errno of the failed step, or 1 when a copy from an outside folder failed.
    // The old destination stays whole until the new file is complete.
    int CopyToInstallDirectory(const std::string& source, std::string& destination, bool overwrite, bool move) const;

    // Writes a received file to "tmp/" + the name's file part; the name becomes the full path.
    // 0 written, -1 cannot create (or a refused name), -2 short write.
    int SaveTempFile(std::string& name, size_t count, const uint8_t* bytes) const;
    // The same file opened empty for writing, as it arrives; invalid when it cannot be made. What
    // SQLite left beside an earlier file of that name goes first (RemoveDatabaseSideFiles).
    CUniqueFd CreateTempFile(std::string& name) const;
    // Removes the files SQLite keeps beside a database while it changes it ("-journal", "-wal",
    // "-shm"). Left by a step cut short, they belong to the file as it was then: beside a new file
    // of that name they make it unreadable, or are played back into it.
    static void RemoveDatabaseSideFiles(const std::string& path);
    // Removes a file of "tmp/" (the name's file part) with the files SQLite may keep beside it.
    void RemoveStagedFile(const std::string& name) const;
    // False on a short write.
    static bool WriteAll(int fd, const uint8_t* bytes, size_t count);

    // Deletes each named file of the folder; with a result table, one row of "Result" ("OK" or
    // "Error") and "Error" ("EACCES", "ENOENT" or "Unknown error") per name.
    void DeleteFiles(const std::vector<std::string>& names, CDataTable* result) const;

    // The full path of a destination given as a full path inside the folder or as a name relative
    // to it; empty when refused.
    std::string ResolveDestination(const std::string& destination) const;

private:
    std::string m_folder;
};
