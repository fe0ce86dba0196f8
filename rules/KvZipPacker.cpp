/*
 * Collects files, by path or by an already open descriptor, and packs them in order into one zip
 * archive with minizip. The archive is added to if it exists and created if it does not. Pack
 * opens the archive, then for each file takes its modification time, opens it for reading, opens a
 * deflated entry, copies the data in blocks and closes the entry, and finally closes the archive.
 * Every failure throws a text exception, and the ZipArchive guard and FilePtr close whatever is
 * still open on the way out. The descriptor copies made by AddFile belong to the packer and are
 * closed in its destructor.
 */
#include "rules/KvZipPacker.h"

#include <minizip/zip.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "base/KvException.h"
#include "base/KvFsPathT.h"
#include "base/StrFormat.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"

namespace {

// Size of the stack buffer that each read and each entry write moves at once.
constexpr size_t kBlockSize = 16384;
constexpr int kMemLevel = 8;
// General-purpose bit 11 of the zip format, which marks an entry name as UTF-8.
constexpr uLong kUtf8NamesFlag = 0x800;

[[noreturn]] void Fail(const char* format, const CStringA& path)
{
    // A complete text without source position: it is shown to the user as is.
    throw Error::KvExceptionText(StrFormat(format, path));
}

// The archive, closed when it goes out of scope on an error path.
class ZipArchive {
public:
    ZipArchive(const std::string& osPath, int mode) : m_zip(zipOpen64(osPath.c_str(), mode)) {}
    ~ZipArchive()
    {
        if (m_zip)
            zipClose(m_zip, nullptr);  // also closes an entry left open
    }
    zipFile Get() const { return m_zip; }
    // Nulling m_zip before the call keeps the destructor from closing the archive a second time;
    // the caller gets zipClose's result.
    int Close() { return zipClose(std::exchange(m_zip, nullptr), nullptr); }

private:
    zipFile m_zip;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool IsAscii(const std::string& text)
{
    for (const unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

KvZipPacker::KvZipPacker(const char* zipPath, bool keepPaths) : m_zipPath(zipPath ? zipPath : ""), m_keepPaths(keepPaths) {}

KvZipPacker::~KvZipPacker()
{
    for (const int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void KvZipPacker::AddFile(const char* path)
{
    m_files.emplace_back(path ? path : "");
    m_fds.push_back(-1);
}

void KvZipPacker::AddFile(const char* path, int fd)
{
    m_files.emplace_back(path ? path : "");
    // A close-on-exec duplicate is kept, so the caller may close its own descriptor. If the
    // duplicate fails, -1 is stored and Pack opens the file by its path instead.
    m_fds.push_back(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

CStringA KvZipPacker::EntryName(const CStringA& path) const
{
    if (!m_keepPaths)
        return KvFsPathA(path).GetFileName();
    CStringA name(path);
    name.Replace('\\', '/');
    // Example: "\\logs\\a.txt" becomes "/logs/a.txt" and then "logs/a.txt"; every leading '/' is
    // removed, not just one.
    name.TrimLeft('/');
    return name;
}

int KvZipPacker::Pack()
{
    const std::string osZipPath = Platform::ToOsPath(m_zipPath.view());
    struct stat zipInfo;
    // An existing path is opened for adding entries; any other path gets a new archive.
    const int mode = ::stat(osZipPath.c_str(), &zipInfo) == 0 ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE;
    ZipArchive zip(osZipPath, mode);
    if (!zip.Get())
        Fail("Error opening '%s'", m_zipPath);

    for (size_t index = 0; index < m_files.size(); ++index) {
        const CStringA& path = m_files[index];
        const int opened = m_fds[index];
        const std::string osPath = Platform::ToOsPath(path.view());
        zip_fileinfo entryInfo{};
        struct stat fileInfo;
        const bool found = (opened >= 0 ? ::fstat(opened, &fileInfo) : ::stat(osPath.c_str(), &fileInfo)) == 0;
        if (found) {
            const struct tm local = Platform::LocalTime(fileInfo.st_mtime);
            entryInfo.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
            entryInfo.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
            entryInfo.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
            entryInfo.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
            entryInfo.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
            // struct tm counts years from 1900, while the zip date takes the full year; the month
            // stays 0-based as in struct tm.
            entryInfo.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
        }

        // The file is opened before its entry, so a missing file leaves no
        // empty entry behind in the archive.
        FilePtr file;
        // A directory, or a path whose stat failed, leaves file null, and the check below then
        // throws.
        if (found && !S_ISDIR(fileInfo.st_mode)) {
            if (opened < 0) {
                file.reset(std::fopen(osPath.c_str(), "rb"));
            } else if (::lseek(opened, 0, SEEK_SET) == 0) {
                const int copy = ::fcntl(opened, F_DUPFD_CLOEXEC, 0);
                file.reset(copy >= 0 ? ::fdopen(copy, "rb") : nullptr);
                if (!file && copy >= 0)
                    ::close(copy);
            }
        }
        if (!file)
            Fail("Error opening '%s' for reading", path);

        const std::string entryName = Platform::ToOsPath(EntryName(path).view());
        // Files of 0xFFFFFFFF bytes or more need zip64 fields, because their sizes do not fit the
        // 32-bit ones.
        const bool zip64 = static_cast<uint64_t>(fileInfo.st_size) >= 0xFFFFFFFFull;
        // Negative window bits make zlib write raw deflate data, which is the form a zip entry
        // stores.
        if (zipOpenNewFileInZip4_64(zip.Get(), entryName.c_str(), &entryInfo, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, 0, IsAscii(entryName) ? 0 : kUtf8NamesFlag, zip64 ? 1 : 0) != ZIP_OK)
            Fail("Error opening '%s' in zipfile", path);

        char block[kBlockSize];
        for (;;) {
            const size_t read = std::fread(block, 1, sizeof block, file.get());
            // A short read means either the end of the file or an error; ferror tells the two
            // apart.
            if (read < sizeof block && std::ferror(file.get()))
                Fail("Error reading '%s'", path);
            if (read > 0 && zipWriteInFileInZip(zip.Get(), block, static_cast<unsigned>(read)) < 0)
                Fail("Error writing '%s' to the zipfile", path);
            // Any short block, even an empty one, ends the copy. A file of exactly 16384 bytes
            // therefore takes a second read that returns 0.
            if (read < sizeof block)
                break;
        }
        file.reset();
        if (zipCloseFileInZip(zip.Get()) != ZIP_OK)
            Fail("Error closing '%s' in the zipfile", path);
    }

    if (zip.Close() != ZIP_OK)
        Fail("Error closing '%s'", m_zipPath);
    return 0;
}
