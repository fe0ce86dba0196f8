/*
 * Converts between narrow text in a Windows code page and UTF-16, and keeps the process-wide ANSI
 * code page. Each conversion first resolves the ACP aliases, then takes one of three routes: the
 * built-in UTF-8 codec, an own 256-entry table (with a lazily built reverse map for encoding), or
 * iconv for the code pages in the name list. The Windows-style MultiByteToWideChar and
 * WideCharToMultiByte check their arguments, convert into a temporary string, append the
 * terminator when asked, and then copy the result or report its size, setting the last error on
 * each failure. GetACP caches the value read from the setting on first use, unless SetAnsiCodePage
 * stored one first.
 */
#include "platform/win32/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/win32/AnsiCodePageSetting.h"
#include "platform/win32/CodePageTables.h"
#include "platform/win32/IconvRun.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

// Used when the setting names no table code page, and by a conversion nested inside the reading of
// that setting.
constexpr UINT kDefaultAnsiCodePage = 1250;
// Zero means not decided yet. GetACP fills it once and SetAnsiCodePage may overwrite it; both
// store only table code pages.
std::atomic<UINT> g_ansiCodePage{0};

// Linear search over the table list. Returns the 256-entry byte-to-UTF-16 array, or null when the
// code page has no own table, as for UTF-8 and every iconv code page.
const char16_t* FindTable(UINT codePage)
{
    for (size_t i = 0; i < CodePageTables::kTableCount; ++i)
        if (CodePageTables::kTables[i].codePage == codePage)
            return CodePageTables::kTables[i].toUnicode;
    return nullptr;
}

// UTF-16 -> byte for one table: a 64K map built on first use.
class ReverseTable {
public:
    // Every slot starts at -1, meaning no byte; then each byte b is stored under the unit it
    // decodes to, so forward[b] == c gives m_map[c] == b. A unit that no byte decodes to keeps -1.
    explicit ReverseTable(const char16_t* forward)
    {
        m_map.fill(-1);
        for (int b = 0; b < 256; ++b)
            m_map[forward[b]] = static_cast<int16_t>(b);
    }
    // Returns the byte 0-255, or -1 when the code page cannot hold c; callers must check the sign.
    int Lookup(char16_t c) const { return m_map[c]; }

private:
    // One entry per UTF-16 unit, 128 KiB per table, which is why a table is built only for code
    // pages that are actually encoded to.
    std::array<int16_t, 65536> m_map;
};

// Builds each code page's map once and keeps it for the life of the process; references stay valid
// because slots are filled but never cleared or moved.
const ReverseTable& GetReverseTable(UINT codePage, const char16_t* forward)
{
    static std::mutex lock;
    static std::array<std::optional<ReverseTable>, 16> tables;
    static std::array<UINT, 16> codePages{};
    // The lock covers both search and build, so two threads asking for the same new code page
    // share one map.
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < tables.size(); ++i) {
        if (tables[i] && codePages[i] == codePage)
            return *tables[i];
        // Slots fill in order, so the first empty slot ends the search: no later slot can hold the
        // code page.
        if (!tables[i]) {
            tables[i].emplace(forward);
            codePages[i] = codePage;
            return *tables[i];
        }
    }
    // More table code pages than slots cannot happen (there are ten).
    static ReverseTable fallback(forward);
    return fallback;
}

// Gives iconv's encoding name for each non-table code page served; null means unsupported. Several
// numbers share one name, such as 50220-50222.
const char* IconvName(UINT codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 855: return "CP855";
    case 857: return "CP857";
    case 860: return "CP860";
    case 861: return "CP861";
    case 862: return "CP862";
    case 863: return "CP863";
    case 865: return "CP865";
    case 866: return "CP866";
    case 869: return "CP869";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: return "EUC-JP";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 38598: return "ISO-8859-8";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 51932: return "EUC-JP";
    case 51936: return "GB2312";
    case 51949: return "EUC-KR";
    case 52936: return "HZ";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    default: return nullptr;
    }
}

// All three aliases mean the process's ANSI code page here, so Resolve(CP_OEMCP) returns whatever
// GetACP() returns (1250 by default). Other numbers pass unchanged.
UINT Resolve(UINT codePage)
{
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_OEMCP)
        return GetACP();
    return codePage;
}

// Example: 0x1F600 - 0x10000 = 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
// 0xDE00. Callers pass only values at most 0x10FFFF that are not surrogates.
void AppendUtf16(std::u16string& out, uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Decodes with iconv; an invalid or incomplete sequence becomes U+FFFD and
// decoding goes on after its first byte. Returns false when iconv does not
// know the code page.
bool IconvToWide(UINT codePage, std::string_view text, std::u16string& out)
{
    const char* name = IconvName(codePage);
    if (!name)
        return false;
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string units;
    RunIconv(cd, text, units, [](std::string_view, std::string& converted) {
        converted += "\xFD\xFF";  // U+FFFD
        return size_t{1};
    });
    // Appends to out instead of replacing it.
    out += Utf16FromLeBytes(units);
    iconv_close(cd);
    return true;
}

bool IconvToNarrow(UINT codePage, std::u16string_view text, std::string& out, const char* defaultChar, bool& usedDefault)
{
    const char* name = IconvName(codePage);
    if (!name)
        return false;
    iconv_t cd = iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Here the whole defaultChar string goes in for each unmappable character, so it may be
    // several bytes; the table route uses only its first byte.
    const std::string replacement = defaultChar ? defaultChar : "?";
    RunIconv(cd, Utf16LeBytes(text), out, [&](std::string_view rest, std::string& converted) {
        converted += replacement;
        usedDefault = true;
        return std::min<size_t>(2, rest.size());
    });
    FlushIconv(cd, out);
    iconv_close(cd);
    return true;
}

bool ConvertToWide(UINT codePage, std::string_view text, std::u16string& out)
{
    // Aliases are resolved first so that CP_ACP reaches the table route.
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8) {
        out = Utf8ToUtf16(text);
        return true;
    }
    // One unit per byte, so the output is exactly as long as the input; the unsigned char cast
    // keeps bytes 0x80-0xFF from indexing below the table where char is signed.
    if (const char16_t* table = FindTable(codePage)) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = table[static_cast<unsigned char>(text[i])];
        return true;
    }
    return IconvToWide(codePage, text, out);
}

bool ConvertToNarrow(UINT codePage, std::u16string_view text, std::string& out, const char* defaultChar,
                     bool& usedDefault)
{
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8) {
        out = Utf16ToUtf8(text);
        return true;
    }
    if (const char16_t* table = FindTable(codePage)) {
        const ReverseTable& reverse = GetReverseTable(codePage, table);
        // Only the first byte of defaultChar is used; a null or empty one gives '?'.
        const char fallback = defaultChar && *defaultChar ? *defaultChar : '?';
        // One byte per UTF-16 unit, so a surrogate pair gives two bytes, each looked up on its
        // own.
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const int b = reverse.Lookup(text[i]);
            if (b < 0) {
                out[i] = fallback;
                // Only ever set to true; the callers start it at false.
                usedDefault = true;
            } else {
                out[i] = static_cast<char>(b);
            }
        }
        return true;
    }
    return IconvToNarrow(codePage, text, out, defaultChar, usedDefault);
}

}  // namespace

bool SetAnsiCodePage(UINT codePage)
{
    // Refusing UTF-8 and iconv code pages keeps the ANSI code page a lossless table one.
    if (!FindTable(codePage))
        return false;
    g_ansiCodePage.store(codePage);
    return true;
}

bool IsValidCodePage(UINT codePage)
{
    // Checks only the name list; iconv_open can still fail later, and then the converters return
    // false.
    return codePage == CP_UTF8 || FindTable(codePage) || IconvName(codePage);
}

bool IsTableCodePage(UINT codePage) { return FindTable(codePage) != nullptr; }

std::u16string ToWide(std::string_view text, UINT codePage)
{
    std::u16string out;
    // A code page no route serves decodes as the ANSI code page instead of failing.
    if (!ConvertToWide(codePage, text, out))
        ConvertToWide(CP_ACP, text, out);
    return out;
}

std::string ToNarrow(std::u16string_view text, UINT codePage)
{
    std::string out;
    bool usedDefault = false;
    if (!ConvertToNarrow(codePage, text, out, nullptr, usedDefault))
        ConvertToNarrow(CP_ACP, text, out, nullptr, usedDefault);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // A run of ASCII in one go.
            size_t end = i + 1;
            while (end < n && p[end] < 0x80)
                ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            std::copy(p + i, p + end, out.begin() + static_cast<std::ptrdiff_t>(at));
            i = end;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        // The lead byte gives the count of continuation bytes and the smallest code point that
        // length may encode.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            // Lone continuation bytes (0x80-0xBF) and lead bytes 0xF8-0xFF give one U+FFFD each.
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        int got = 0;
        // Stops at the end of input or at the first byte that is not of the form 10xxxxxx.
        while (got < extra && i + 1 + got < n && (p[i + 1 + got] & 0xC0) == 0x80) {
            cp = (cp << 6) | (p[i + 1 + got] & 0x3F);
            ++got;
        }
        // Rejects truncated sequences, overlong forms (C0 80 decodes to 0, below min 0x80), values
        // past U+10FFFF and encoded surrogates (ED A0 80 gives 0xD800).
        if (got < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\xFFFD');
            // The lead byte and the continuation bytes read are consumed; the byte that broke the
            // sequence is decoded afresh, so a trailing E2 82 gives a single U+FFFD.
            i += 1 + got;
            continue;
        }
        AppendUtf16(out, cp);
        // Example: C3 A9 starts with cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, and i moves on by
        // 2.
        i += 1 + extra;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp < 0x80) {
            // A run of ASCII in one go.
            size_t end = i + 1;
            while (end < text.size() && text[end] < 0x80)
                ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            std::transform(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                           out.begin() + static_cast<std::ptrdiff_t>(at), [](char16_t c) { return static_cast<char>(c); });
            // Set to end - 1 because the loop's ++i then lands on end.
            i = end - 1;
            continue;
        }
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
        // consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone surrogate becomes U+FFFD, written as the three bytes EF BF BD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Example: 0xE9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace Platform

UINT GetACP()
{
    UINT cp = Platform::g_ansiCodePage.load();
    if (cp)
        return cp;
    // Reading the setting may convert text (a path) itself: that inner
    // conversion gets the default instead of recursing without end.
    thread_local bool reading = false;
    // The nested call's result is not cached, so the outer call still stores the real setting.
    if (reading)
        return Platform::kDefaultAnsiCodePage;
    reading = true;
    cp = Platform::ReadAnsiCodePageSetting();
    reading = false;
    // A value that is not a table code page falls back to the default.
    if (!Platform::IsTableCodePage(cp))
        cp = Platform::kDefaultAnsiCodePage;
    UINT expected = 0;
    // Only the first store wins: if another thread or SetAnsiCodePage stored a value meanwhile, it
    // is kept, and the load returns it so all callers agree.
    Platform::g_ansiCodePage.compare_exchange_strong(expected, cp);
    return Platform::g_ansiCodePage.load();
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen)
{
    // A zero source length is refused rather than giving zero units.
    if (!src || srcLen < -1 || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A terminated text converts without its terminator, which is added
    // after: a stateful code page (UTF-7) must not encode or shift for it.
    const bool terminated = srcLen < 0;
    const size_t n = terminated ? std::strlen(src) : static_cast<size_t>(srcLen);
    std::u16string wide;
    if (!Platform::ConvertToWide(codePage, std::string_view(src, n), wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Counted in the result: "abc" with length -1 gives 4 units.
    if (terminated)
        wide.push_back(u'\0');
    // Valid UTF-8 comes back byte for byte; replaced input does not (a real
    // U+FFFD in the input is no error).
    if ((flags & MB_ERR_INVALID_CHARS) && Platform::Resolve(codePage) == CP_UTF8 &&
        Platform::Utf16ToUtf8(wide) != std::string_view(src, n)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Size query: returns the units needed, terminator included, and writes nothing.
    if (dstLen == 0)
        return static_cast<int>(wide.size());
    // A short buffer gets nothing written, never a partial result.
    if (wide.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), dst);
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar)
{
    if (!src || srcLen < -1 || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool terminated = srcLen < 0;
    const size_t n = terminated ? std::char_traits<char16_t>::length(src) : static_cast<size_t>(srcLen);
    std::string narrow;
    bool usedDefault = false;
    if (!Platform::ConvertToNarrow(codePage, std::u16string_view(src, n), narrow, defaultChar, usedDefault)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (terminated)
        narrow.push_back('\0');
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (dstLen == 0)
        return static_cast<int>(narrow.size());
    if (narrow.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(narrow.begin(), narrow.end(), dst);
    return static_cast<int>(narrow.size());
}
