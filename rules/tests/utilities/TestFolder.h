// A fresh folder for one test, removed with its contents afterwards.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvrules-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~TestFolder()
    {
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    // The path of `name` in the folder, as text.
    std::string Path(const std::string& name = "") const { return (m_root / name).string(); }
    // Writes a file (folders on the way are made).
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

private:
    std::filesystem::path m_root;
};

// Rewrites a file in place (same inode) and gives it a modification time in
// the same second as before, one nanosecond off: the rewrite a reader that
// compares whole seconds would miss.
inline void RewriteWithinTheSameSecond(const std::string& path, const std::string& bytes)
{
    struct stat before {};
    ::stat(path.c_str(), &before);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
