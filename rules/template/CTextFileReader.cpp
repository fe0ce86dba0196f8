/*
 * Reads a whole file into memory with two zero bytes appended, then lets DetectEncoding choose how
 * to widen it. UTF-16 is taken unit by unit up to the first zero unit. UTF-8 with a mark goes
 * through MultiByteToWideChar after the mark. Anything else is converted as ANSI text. Every
 * failure, whether opening, sizing, reading or converting, throws from Fail with the Win32 error
 * code read at that moment.
 */
#include "rules/template/CTextFileReader.h"

#include <cstring>
#include <vector>

#include "base/KvException.h"
#include "base/KvFileRead.h"
#include "base/StrFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

namespace {

constexpr char kSource[] = "TextFile";

[[noreturn]] void Fail(DWORD code, const CStringA& message, int line)
{
    throw Error::KvExceptionCommon(static_cast<int32_t>(code), message, kSource, line);
}

}  // namespace

void CTextFileReader::ReadText(const char* path, CStringW& out)
{
    out.Empty();
    // The flags are cleared before any early return, so the accessors describe this file even when
    // it is empty.
    m_byteOrderMark = m_utf16 = m_utf8 = false;
    KvFileRead file;
    // Sharing reading and writing lets the file be read while another program still holds it open
    // for writing.
    if (!file.Open(path, FILE_SHARE_READ | FILE_SHARE_WRITE))
        Fail(GetLastError(), StrFormat("Failed to open file \"%s\"", path), __LINE__);

    const DWORD size = file.GetSize();
    if (size == INVALID_FILE_SIZE)
        Fail(GetLastError(), StrFormat("Failed to read file \"%s\". ", path), __LINE__);
    if (size == 0)
        return;

    // Two zero bytes behind the content end it as text of either width.
    std::vector<BYTE> buffer(size_t(size) + 2, 0);
    if (!file.Read(buffer.data(), size))
        Fail(GetLastError(), StrFormat("Failed to read file \"%s\". ", path), __LINE__);

    // Since size is at least 1 here, `length` is at least 3. Example: a one-byte file "A" has 0x00
    // as its second byte, so it is read as UTF-16, giving the unit 0x0041.
    if (DetectEncoding(buffer.data(), size + 2)) {
        const size_t start = m_byteOrderMark ? 2 : 0;
        CStringW text;
        // An odd last byte pairs with the zero behind it.
        for (size_t i = start; i + 1 < buffer.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
            if (unit == 0)
                break;
            text.AppendChar(unit);
        }
        out = std::move(text);
    } else if (m_utf8) {
        // The three mark bytes are skipped; strlen stops at the first zero byte, at the latest at
        // the appended zeros.
        const char* bytes = reinterpret_cast<const char*>(buffer.data() + 3);
        const int n = static_cast<int>(std::strlen(bytes));
        // UTF-8 never gives more UTF-16 units than bytes, so twice the byte count plus 10 always
        // leaves room; a 5-byte text gets 20 units.
        std::vector<char16_t> wide(size_t(n) * 2 + 10);
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, n, wide.data(), static_cast<int>(wide.size()));
        if (units == 0)
            Fail(GetLastError(),
                 StrFormat("Failed to convert file \"%s\" content from UTF8 to Unicode. Try to provide this file in "
                           "Unicode encoding.",
                           path),
                 __LINE__);
        out = CStringW(wide.data(), units);
    } else {
        // The buffer is zero-terminated by the appended bytes.
        out = CStringW(reinterpret_cast<const char*>(buffer.data()));
    }
}

bool CTextFileReader::DetectEncoding(const BYTE* bytes, DWORD length)
{
    m_byteOrderMark = m_utf16 = m_utf8 = false;
    if (!bytes || length < 2)
        return false;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
        m_byteOrderMark = m_utf16 = true;
        return true;
    }
    if (length > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        m_utf8 = true;
        // UTF-8 returns false; ReadText tells it apart from ANSI by m_utf8.
        return false;
    }
    // A file without a mark whose second byte is 4 or less is taken as UTF-16 without a mark.
    if (bytes[1] <= 4) {
        m_utf16 = true;
        return true;
    }
    return false;
}
