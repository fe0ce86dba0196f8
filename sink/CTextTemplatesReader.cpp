/*
 * Serves the three reply-pattern files of the Data folder as BSTRs. GetTemplate stats the file,
 * and ReadIfChanged rereads it only when its modification time differs from that file's cached
 * Entry. ReadFileText opens it without blocking, accepts only a regular file under the size cap,
 * and deciphers it with a decoder set up from ReplyPatternsPassword. DecodeText then turns the
 * plaintext into UTF-16. Each file has its own Entry, so caching is per file, and progress lines
 * go to the container's log.
 */
#include "sink/CTextTemplatesReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"
#include "sink/CRsaDecoder.h"
#include "sink/ReplyPatternsPassword.h"

namespace {

// Closes a descriptor at the end of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        // A negative descriptor means the open failed, so there is nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string OsPath(const CStringA& path)
{
    CStringA trimmed = path;
    // Trailing backslashes are trimmed before the path is converted to the OS form.
    trimmed.TrimRight('\\');
    return Platform::ToOsPath(trimmed.view());
}

}  // namespace

void CTextTemplatesReader::GetHtmlTemplate(BSTR* out)
{
    GetTemplate(kHtmlFile, m_html, out);
}

void CTextTemplatesReader::GetTextTemplate(BSTR* out)
{
    GetTemplate(kTextFile, m_text, out);
}

void CTextTemplatesReader::GetRtfTemplate(BSTR* out)
{
    GetTemplate(kRtfFile, m_rtf, out);
}

void CTextTemplatesReader::GetTemplate(const char* fileName, Entry& entry, BSTR* out)
{
    // Checked before any file access, so a null out fails without touching the file.
    if (!out)
        KV_THROW(Error::KvExceptionCommon, E_POINTER, "No place for the reply markers.");
    // The path is always the loaded library's folder, then Data, then the file name, never the
    // working folder.
    KvFsPathA path = GetModulePath(KV_THIS_MODULE).GetFolder();
    path.Append(kDataFolder);
    path.Append(fileName);

    m_log.Info("", 0);
    m_log.Info(StrFormat("Attempting to read regexp definition from file '%s'", path), 1);
    struct stat info {};
    // stat supplies the modification time that decides on the cache. A file that is gone throws
    // here, with errno mapped to the last error, before any cached text is returned.
    if (::stat(OsPath(path).c_str(), &info) != 0)
        KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(Platform::SetLastErrorFromErrno()),
                 "Cannot open file.");

    ReadIfChanged(path, TimeOf(info), entry);

    // The BSTR is a new copy for the caller; the cached text stays in the entry for the next
    // request.
    const BSTR text = SysAllocStringLen(entry.text.data(), static_cast<UINT>(entry.text.size()));
    if (!text)
        KV_THROW(Error::KvExceptionCommon, E_OUTOFMEMORY, "Out of memory.");
    *out = text;
}

void CTextTemplatesReader::ReadIfChanged(const CStringA& path, const FileTime& now, Entry& entry)
{
    if (entry.cached) {
        // Seconds and nanoseconds must both match. Any other time, later or earlier, rereads the
        // file.
        if (now == entry.time) {
            m_log.Info("Regexp definition loaded from cache.", 1);
            return;
        }
        ReadFileText(path, entry);
        m_log.Info("Regexp definition file changed. Data read from file.", 1);
        return;
    }
    ReadFileText(path, entry);
    m_log.Info("Regexp definition not found in cache. Data read from file.", 1);
}

CTextTemplatesReader::FileTime CTextTemplatesReader::TimeOf(const struct stat& info)
{
    // The nanosecond part lets an edit made within the same second as the cached read still be
    // seen.
    return {static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

void CTextTemplatesReader::ReadFileText(const CStringA& path, Entry& entry)
{
    Crypt::CRsaDecoder decoder;
    decoder.Initialize(ReplyPatternsPassword::Read());

    // Non-blocking, so that a pipe put in the file's place cannot stall the
    // reader; anything but a regular file is refused.
    const FileDescriptor file(::open(OsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0)
        throw Error::KvExceptionCommon(static_cast<int32_t>(Platform::SetLastErrorFromErrno()),
                                       StrFormat("Cannot open file '%s'", path));
    if (!S_ISREG(info.st_mode))
        throw Error::KvExceptionCommon(static_cast<int32_t>(ERROR_ACCESS_DENIED),
                                       StrFormat("Cannot open file '%s'", path));
    // The cap is 64 × 1024 × 1024 = 67,108,864 bytes. A larger file is refused before any buffer
    // is allocated.
    if (info.st_size > kMaxFileBytes)
        throw Error::KvExceptionCommon(static_cast<int32_t>(ERROR_FILE_TOO_LARGE),
                                       StrFormat("Cannot read file '%s': it is too large.", path));
    // The time of the file as it is read, taken before reading, so that a
    // change made meanwhile is read at the next request.
    const FileTime time = TimeOf(info);

    std::vector<BYTE> buffer(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // read may return fewer bytes than asked, so the loop continues until the buffer is full. It
    // retries on EINTR and stops at end of file or on an error.
    while (filled < buffer.size()) {
        const ssize_t got = ::read(file.Get(), buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // If the file shrank after fstat, only the bytes actually read are kept.
    buffer.resize(filled);
    if (!buffer.empty()) {
        auto length = static_cast<DWORD>(buffer.size());
        // length is passed by reference, and decoding uses its value after the call.
        decoder.Decrypt(buffer.data(), length);
        entry.text = DecodeText(buffer.data(), length, path);
    }
    entry.time = time;
    entry.cached = true;
}

CTextTemplatesReader::Encoding CTextTemplatesReader::DetectEncoding(const BYTE* bytes, size_t length)
{
    // Fewer than two bytes can hold neither a mark nor a UTF-16 unit, so they are read as ANSI.
    if (length < 2)
        return Encoding::Ansi;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Encoding::Utf16WithMark;
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return Encoding::Utf8;
    // A second byte below 5 is taken as the high byte of a UTF-16LE unit, as when 'A' is stored as
    // 41 00.
    if (bytes[1] < 5)
        return Encoding::Utf16;
    return Encoding::Ansi;
}

std::u16string CTextTemplatesReader::DecodeText(const BYTE* bytes, size_t length, const CStringA& path)
{
    const auto utf16 = [&](size_t from) {
        std::u16string text;
        // Units are built low byte first, so bytes 41 00 give U+0041. The loop stops at a zero
        // unit, or when fewer than two bytes remain, which drops an odd last byte.
        for (size_t at = from; at + 1 < length; at += 2) {
            const auto unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return text;
    };
    const auto narrow = [&](size_t from) {
        const auto* begin = reinterpret_cast<const char*>(bytes) + from;
        const auto* end = reinterpret_cast<const char*>(bytes) + length;
        // The view ends at the first zero byte, or at the end of the buffer if there is none.
        return std::string_view(begin, static_cast<size_t>(std::find(begin, end, '\0') - begin));
    };

    switch (DetectEncoding(bytes, length)) {
    case Encoding::Utf16WithMark:
        return utf16(2);
    case Encoding::Utf16:
        return utf16(0);
    case Encoding::Utf8: {
        // The three mark bytes are skipped. An empty result counts as a failed conversion, so text
        // that converts to nothing throws too.
        std::u16string text = Platform::Utf8ToUtf16(narrow(3));
        if (text.empty())
            KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION),
                     StrFormat("Failed to convert file \"%s\" content from UTF8 to Unicode. Try to provide this "
                               "file in Unicode encoding.",
                               path));
        return text;
    }
    case Encoding::Ansi:
        break;
    }
    // ANSI text is converted through the system ANSI code page.
    return Platform::ToWide(narrow(0), CP_ACP);
}
