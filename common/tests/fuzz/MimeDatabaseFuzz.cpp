// The shared MIME database's files as the type descriptions read them: a glob listing and a type
// definition, split from one input at its first NUL. A type found never leaves the database folder.
#include "FuzzCheck.h"
#include "MimeDescription.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::istringstream globs(input.substr(0, split));
    for (const char* extension : {"html", "C", "c", "txt"}) {
        globs.clear();
        globs.seekg(0);
        const std::string type = FindMimeType(globs, extension);
        FUZZ_CHECK(type.find("..") == std::string::npos && (type.empty() || type.find('/') != std::string::npos));
        FUZZ_CHECK(type.empty() || type.front() != '/');
    }
    const std::string comment = ReadMimeComment(split == std::string::npos ? std::string() : input.substr(split + 1));
    FUZZ_CHECK(comment.size() <= size);
    return 0;
}
