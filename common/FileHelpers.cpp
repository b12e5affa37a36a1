/*
 * Opens, measures, reads, copies, names and lists files whose stored paths may use either
 * separator. Paths pass through DiskPath before they reach the system, while returned names keep
 * the caller's separators. File and folder handles are held by owners that close them on every
 * return path.
 */
#include "FileHelpers.h"

#include "MimeDescription.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>

namespace {

struct FileCloser
{
    // The result of fclose is dropped, so a writer that must know of failures has to flush first.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

FilePtr OpenFile(const std::string& path, const char* mode)
{
    return FilePtr(std::fopen(DiskPath(path).c_str(), mode));
}

// Expects a path already passed through DiskPath, unlike OpenFile, which converts it itself.
bool IsFolder(const std::string& diskPath)
{
    struct stat info{};
    return ::stat(diskPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

}  // namespace

std::string DiskPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool FileExists(const std::string& path)
{
    // On Linux fopen can open a folder for reading, so folders are ruled out separately.
    return OpenFile(path, "r") && !IsFolder(DiskPath(path));
}

int64_t GetFileSize(const std::string& path)
{
    const FilePtr file = OpenFile(path, "rb");
    return file ? GetFileLength(file.get()) : -1;
}

int64_t GetFileLength(std::FILE* file)
{
    // This fails for streams that cannot seek, such as pipes.
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(file);
    fseeko(file, position, SEEK_SET);
    return length;
}

int64_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& buffer)
{
    const FilePtr file = OpenFile(path, "rb");
    if (!file || IsFolder(DiskPath(path))) return -1;
    const int64_t length = GetFileLength(file.get());
    if (length < 0) return -3;
    try
    {
        buffer.assign(static_cast<size_t>(length), 0);
    }
    catch (const std::bad_alloc&)
    {
        return -2;
    }
    // Getting fewer bytes than measured counts as a read error, for example when the file shrank
    // in between.
    if (length > 0 && std::fread(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) return -3;
    return length;
}

bool CopyFileContents(const std::string& source, const std::string& destination)
{
    const FilePtr in = OpenFile(source, "rb");
    if (!in) return false;
    // Opened after the source, so that a missing source does not truncate the destination.
    const FilePtr out = OpenFile(destination, "wb");
    if (!out) return false;
    char piece[10240];
    for (;;)
    {
        const size_t got = std::fread(piece, 1, sizeof piece, in.get());
        if (got > 0 && std::fwrite(piece, 1, got, out.get()) != got) return false;
        // A short piece means the end or an error, which ferror tells apart below. A file of 25000
        // bytes comes as 10240, 10240 and 4520.
        if (got < sizeof piece) break;
    }
    if (std::ferror(in.get())) return false;
    // Buffered bytes may fail only now, and the closer would not report it.
    return std::fflush(out.get()) == 0;
}

std::string GetFileNameFromPath(const std::string& path)
{
    const size_t separator = LastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string GetFileExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t separator = LastSeparator(path);
    // A dot before the last separator belongs to a folder: a.b/c has no extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
    return path.substr(dot + 1);
}

std::string MakeUniqueFileName(const std::string& folderPrefix, const std::string& base)
{
    static std::atomic<int> counter{0};
    for (;;)
    {
        const std::string name = folderPrefix + base + "_" + std::to_string(counter++);
        // Creating the file claims the name: no other caller can be handed it meanwhile.
        const CUniqueFd fd(::open(DiskPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() >= 0) return name;
        // A taken name moves on to the next number; other errors, such as a missing folder, would
        // repeat forever.
        if (errno != EEXIST) return {};
    }
}

void GetSortedFileList(const std::string& wildcardPath, std::vector<std::string>& names)
{
    const std::string path = DiskPath(wildcardPath);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir.get()))
    {
        // Without flags, '*' also matches a leading dot, so hidden files are listed.
        if (fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
        // The extra slash is needed after "." and harmless after a folder that ends in one. This
        // test also drops the "." and ".." entries.
        if (IsFolder(folder + "/" + entry->d_name)) continue;
        found.emplace_back(entry->d_name);
    }
    std::sort(found.begin(), found.end());
    // Only the new names are sorted; those already in the list keep their places in front.
    names.insert(names.end(), found.begin(), found.end());
}

std::string GetFileTypeDescription(const std::string& extension)
{
    const std::string description = MimeDescription(extension);
    return description.empty() ? extension + " File" : description;
}

void ReplaceChar(char* text, char character, char replacement)
{
    // The text must be zero-terminated.
    for (; *text; ++text)
        if (*text == character) *text = replacement;
}
