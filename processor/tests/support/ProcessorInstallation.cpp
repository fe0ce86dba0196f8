/*
 * Builds a throwaway installation in a fresh temporary folder. It links or copies the build's
 * lib*.so files, installs the processor and services modules, and copies the reply-pattern data
 * files and the footer templates. The destructor removes the whole folder and ignores errors.
 * ReadFile, WriteFile and ListFiles are the file helpers the host uses on that folder.
 */
#include "processor/tests/support/ProcessorInstallation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ProcessorTest {
namespace fs = std::filesystem;

ProcessorInstallation::ProcessorInstallation()
{
    std::string pattern = (fs::temp_directory_path() / "kvproc-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the string, so pattern then holds the created folder's
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    m_folder = pattern;
    // The shared libraries the modules need, as an installation holds them.
    for (const fs::directory_entry& entry : fs::directory_iterator(KV_BIN_DIR)) {
        const std::string name = entry.path().filename().string();
        // Only regular files named lib*.so are taken.
        if (!entry.is_regular_file() || name.rfind("lib", 0) != 0 || entry.path().extension() != ".so")
            continue;
        std::error_code error;
        // A hard link is tried first, and a full copy is made when linking reports an error.
        fs::create_hard_link(entry.path(), fs::path(m_folder) / name, error);
        if (error)
            fs::copy_file(entry.path(), fs::path(m_folder) / name);
    }
    Install(KV_PROCESSOR_MODULE, "KvOrdzProc.so");
    Install(KV_E2E_SERVICES_MODULE, "KvE2eServices.so");
    fs::create_directories(Path("Data"));
    for (const char* kind : {"html", "text", "rtf"}) {
        const std::string name = std::string("reply_") + kind + ".dat";
        // copy_file without overwrite throws if the target exists, which cannot happen in the
        // fresh folder.
        fs::copy_file(std::string(KV_BIN_DIR) + "/Data/" + name, Path("Data/" + name));
    }
    fs::copy(std::string(KV_TEST_SOURCE_DIR) + "/data/e2e/templates", Path("Templates"), fs::copy_options::recursive);
}

ProcessorInstallation::~ProcessorInstallation()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(m_folder, error);
}

void ProcessorInstallation::Install(const std::string& source, const std::string& name) const
{
    // The copy is written under a hidden name in the same folder, then renamed over the target. A
    // loader therefore never finds a half-written module under `name`.
    const fs::path temporary = fs::path(m_folder) / ("." + name + ".new");
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, fs::path(m_folder) / name);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file throws, with its path in the message.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after writing, so a failed open or write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    // Any iteration error ends the listing quietly, so a missing folder gives an empty list.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file())
            files.push_back(it->path().string());
    }
    // Sorted full paths let Run look files up with binary_search.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace ProcessorTest
