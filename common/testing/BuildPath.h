#pragma once
// Paths that tests need into the build and source folders. The build gives them relative to the
// build folder (brevane_test_paths), so a compiled test does not name the folder its clone lies
// in and compiles of one clone serve every other from the cache; they are made whole here, against
// the nearest folder above the running program that holds the build's CMakeCache.txt.
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& BuildFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        for (std::filesystem::path at = program.parent_path(); !at.empty(); at = at.parent_path())
        {
            if (std::filesystem::exists(at / "CMakeCache.txt", error)) return at;
            if (at == at.root_path()) break;
        }
        return program.parent_path();
    }();
    return folder;
}

// An absolute path stays as it is (a program outside the build, such as the system's python3).
inline std::string BuildPath(const char* path)
{
    const std::filesystem::path given(path);
    if (given.is_absolute()) return given.string();
    return (BuildFolder() / given).lexically_normal().string();
}
