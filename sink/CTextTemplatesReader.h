// Reads the three reply-pattern files of the Data folder beside the sink
// library, deciphers and decodes them, and keeps each text until the file's
// modification time changes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/win32/CStringT.h"
#include "sink/CServicesLog.h"

struct stat;

class CTextTemplatesReader {
public:
    static constexpr const char* kDataFolder = "Data";
    static constexpr const char* kHtmlFile = "reply_html.dat";
    static constexpr const char* kTextFile = "reply_text.dat";
    static constexpr const char* kRtfFile = "reply_rtf.dat";
    // Pattern files are small; a larger file is refused rather than loaded.
    static constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

    enum class Encoding { Ansi, Utf8, Utf16, Utf16WithMark };

    CTextTemplatesReader() = default;
    virtual ~CTextTemplatesReader() = default;

    // Each stores a new BSTR with the file's text in `out`. Failures raise
    // Error::KvException and leave `out` unwritten.
    void GetHtmlTemplate(BSTR* out);
    void GetTextTemplate(BSTR* out);
    void GetRtfTemplate(BSTR* out);

    // The container whose log gets the reader's lines; none: no lines.
    void SetServices(IServicesContainer* services) { m_log.SetServices(services); }

    // The plaintext's encoding, from its first bytes: FF FE, EF BB BF, a
    // second byte below 5 (UTF-16LE without mark), else ANSI. Fewer than two
    // bytes are ANSI.
    static Encoding DetectEncoding(const BYTE* bytes, size_t length);
    // The text up to its first zero. Every byte of ANSI and UTF-8 text counts
    // (an odd length keeps its last byte); UTF-16 drops an odd last byte.
    // UTF-8 that gives no characters raises the conversion error naming `path`.
    static std::u16string DecodeText(const BYTE* bytes, size_t length, const CStringA& path);

private:
    struct FileTime {
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        friend bool operator==(const FileTime&, const FileTime&) = default;
    };
    struct Entry {
        bool cached = false;  // false: read the file at the next request
        FileTime time;
        std::u16string text;
    };

    void GetTemplate(const char* fileName, Entry& entry, BSTR* out);
    // Reads the file unless the cached text is of its modification time `now`.
    void ReadIfChanged(const CStringA& path, const FileTime& now, Entry& entry);
    static FileTime TimeOf(const struct stat& info);
    // Reads, deciphers and decodes the file into the entry.
    void ReadFileText(const CStringA& path, Entry& entry);

    Entry m_html;
    Entry m_text;
    Entry m_rtf;
    CServicesLog m_log;
};
