#include "platform/cdo/MimeCharset.h"

#include <gmime/gmime.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cdo/AsciiBlocks.h"
#include "platform/cdo/GMimeCharsetTable.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/IconvRun.h"

namespace Cdo {
namespace {

// windows-125x, cp125x, windows-874 and the like: the platform's own tables.
UINT TableCodePage(std::string_view charset)
{
    for (std::string_view prefix : {"windows-", "cp", "x-cp"}) {
        if (charset.size() > prefix.size()
            && Platform::CompareNoCase<char>(charset.substr(0, prefix.size()), prefix) == 0) {
            UINT codePage = 0;
            const std::string_view digits = charset.substr(prefix.size());
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), codePage);
            if (result.ec == std::errc() && result.ptr == digits.data() + digits.size() &&
                Platform::IsTableCodePage(codePage))
                return codePage;
        }
    }
    return 0;
}

bool IsUtf8(std::string_view charset)
{
    return Platform::CompareNoCase<char>(charset, "utf-8") == 0 || Platform::CompareNoCase<char>(charset, "utf8") == 0;
}

// US-ASCII and the ISO 8859 parts read and write the ASCII range as itself,
// without state: an all-ASCII text converts unit for byte, as iconv would.
bool KeepsAscii(std::string_view charset)
{
    if (Platform::CompareNoCase<char>(charset, "us-ascii") == 0 || Platform::CompareNoCase<char>(charset, "ascii") == 0)
        return true;
    constexpr std::string_view prefix = "iso-8859-";
    if (charset.size() <= prefix.size() || Platform::CompareNoCase<char>(charset.substr(0, prefix.size()), prefix) != 0)
        return false;
    unsigned part = 0;
    const std::string_view digits = charset.substr(prefix.size());
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), part);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() && part >= 1 && part <= 16 &&
           part != 12;
}

bool IsAsciiBytes(std::string_view bytes)
{
    return AllBelow0x80(bytes);
}

// ASCII bytes as UTF-16, unit for byte; a large body with room behind it
// for a footer, so that a body that gets one is changed where it lies, not
// copied. (Assigning from char iterators would copy them into a temporary
// string first.)
std::u16string WidenAscii(std::string_view bytes)
{
    constexpr size_t kLargeBody = 1024 * 1024;
    constexpr size_t kFooterRoom = 64 * 1024;
    std::u16string text;
    text.reserve(bytes.size() + (bytes.size() >= kLargeBody ? kFooterRoom : 0));
    text.resize(bytes.size());
    ConvertUnits(bytes.data(), bytes.size(), text.data());
    return text;
}

// Labels neither GMime nor iconv know, by the name iconv knows them under:
// IANA's aliases of UTF-7 (Outlook writes the first in bounces).
constexpr std::pair<std::string_view, const char*> kIconvAliases[] = {
    {"unicode-1-1-utf-7", "UTF-7"},
    {"csunicode11utf7", "UTF-7"},
};

// iconv under the name GMime knows the charset by; null when it has none.
iconv_t OpenIconv(const char* to, std::string_view charset, bool fromCharset)
{
    const std::string name(charset);
    const char* iconvName = nullptr;
    for (const auto& [label, alias] : kIconvAliases)
        if (Platform::CompareNoCase<char>(charset, label) == 0)
            iconvName = alias;
    // GMime's table, where the name it gives lives, stays while it is used.
    const GMimeCharsetTableUse tableUse(false);
    if (!iconvName)
        iconvName = g_mime_charset_iconv_name(name.c_str());
    return fromCharset ? iconv_open(to, iconvName) : iconv_open(iconvName, to);
}

// Runs iconv over all of `input`. Where it stops at something it cannot
// convert, `skip` says how many input bytes to pass over and what to write
// in their place; conversion then goes on.
template <class Skip>
std::string RunIconv(iconv_t cd, std::string_view input, Skip skip)
{
    std::string output;
    Platform::RunIconv(cd, input, output, [&skip](std::string_view rest, std::string& converted) {
        return std::min(skip(rest, converted), rest.size());
    });
    Platform::FlushIconv(cd, output);
    iconv_close(cd);
    return output;
}

// UTF-16 and UTF-32 under the labels they go by. iconv knows only some of
// them (and reads "iso-10646-ucs-2" as UCS-4); the rest would otherwise be
// read as single bytes. An unordered label takes the byte order from the
// mark the text starts with, as readers do; without one, the order the label
// is defined with (network byte order for the IANA names of UCS-2); text
// goes back in the form it came in.
struct WideLabel {
    std::string_view label;
    int width;        // bytes a unit
    bool bigEndian;   // without a mark, or named so
    bool unordered;   // a mark decides the order, and is kept
};

constexpr WideLabel kWideLabels[] = {
    // The labels of the WHATWG encoding list, and the names Windows, Java
    // and others write.
    {"utf-16", 2, false, true},
    {"utf16", 2, false, true},
    {"unicode", 2, false, true},
    {"csunicode", 2, true, true},
    {"ucs-2", 2, false, true},
    {"ucs2", 2, false, true},
    {"iso-10646-ucs-2", 2, true, true},
    {"unicodefeff", 2, false, true},
    {"unicodelittle", 2, false, true},
    {"x-utf-16le-bom", 2, false, true},
    {"unicodebig", 2, true, true},
    {"utf-16le", 2, false, false},
    {"utf16le", 2, false, false},
    {"unicodelittleunmarked", 2, false, false},
    {"utf-16be", 2, true, false},
    {"utf16be", 2, true, false},
    {"unicodefffe", 2, true, false},
    {"unicodebigunmarked", 2, true, false},
    {"utf-32", 4, false, true},
    {"utf32", 4, false, true},
    {"x-utf-32le-bom", 4, false, true},
    {"x-utf-32be-bom", 4, true, true},
    {"utf-32le", 4, false, false},
    {"utf32le", 4, false, false},
    {"utf-32be", 4, true, false},
    {"utf32be", 4, true, false},
};

const WideLabel* FindWideLabel(std::string_view charset)
{
    for (const WideLabel& wide : kWideLabels)
        if (Platform::CompareNoCase<char>(charset, wide.label) == 0)
            return &wide;
    return nullptr;
}

// How text in a wide charset is converted: iconv's name for the byte order,
// and the mark written in front (skipped when read).
struct WideForm {
    const char* iconvName;
    std::string_view mark;
};

// `like` is the text's bytes (read) or the bytes it replaces (written).
std::optional<WideForm> WideFormOf(std::string_view charset, std::string_view like)
{
    const WideLabel* wide = FindWideLabel(charset);
    if (!wide)
        return std::nullopt;
    const bool utf16 = wide->width == 2;
    const char* big = utf16 ? "UTF-16BE" : "UTF-32BE";
    const char* little = utf16 ? "UTF-16LE" : "UTF-32LE";
    if (!wide->unordered)
        return WideForm{wide->bigEndian ? big : little, {}};
    const std::string_view bigMark = utf16 ? std::string_view("\xFE\xFF", 2) : std::string_view("\0\0\xFE\xFF", 4);
    const std::string_view littleMark = utf16 ? std::string_view("\xFF\xFE", 2) : std::string_view("\xFF\xFE\0\0", 4);
    if (like.substr(0, bigMark.size()) == bigMark)
        return WideForm{big, bigMark};
    if (like.substr(0, littleMark.size()) == littleMark)
        return WideForm{little, littleMark};
    // Unmarked text stays so; a new body gets a mark.
    const std::string_view mark = like.empty() ? (wide->bigEndian ? bigMark : littleMark) : std::string_view();
    return WideForm{wide->bigEndian ? big : little, mark};
}

// Whether unmarked UTF-16 shows its line ends ("\r\n") only in the other
// byte order than `bigEndian`.
bool LineEndsInOtherOrder(std::string_view bytes, bool bigEndian)
{
    const std::string_view big("\0\r\0\n", 4);
    const std::string_view little("\r\0\n\0", 4);
    bool same = false;
    bool other = false;
    for (size_t at = 0; at + 4 <= bytes.size() && !same; at += 2) {
        const std::string_view unit = bytes.substr(at, 4);
        same = unit == (bigEndian ? big : little);
        other = other || unit == (bigEndian ? little : big);
    }
    return other && !same;
}

}  // namespace

bool IsAscii(std::u16string_view text)
{
    return AllBelow0x80(text);
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Shortest forms only, no surrogates, nothing above U+10FFFF.
        size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (bytes.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

std::u16string DecodeText(std::string_view bytes, std::string_view charset)
{
    std::u16string text;
    if (charset.empty() && IsAsciiBytes(bytes))
        return WidenAscii(bytes);
    if (charset.empty() && IsValidUtf8(bytes))
        return Platform::Utf8ToUtf16(bytes);
    if (charset.empty() || !DecodeCharset(bytes, charset, text))
        text = Platform::ToWide(bytes, CP_ACP);
    return text;
}

bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text)
{
    if ((IsUtf8(charset) || KeepsAscii(charset)) && IsAsciiBytes(bytes)) {
        text = WidenAscii(bytes);
        return true;
    }
    if (IsUtf8(charset)) {
        text = Platform::Utf8ToUtf16(bytes);
        return true;
    }
    if (const UINT codePage = TableCodePage(charset)) {
        text = Platform::ToWide(bytes, codePage);
        return true;
    }
    const std::optional<WideForm> wide = WideFormOf(charset, bytes);
    iconv_t cd = wide ? iconv_open("UTF-16LE", wide->iconvName) : OpenIconv("UTF-16LE", charset, true);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    if (wide && bytes.substr(0, wide->mark.size()) == wide->mark)
        bytes.remove_prefix(wide->mark.size());
    // An invalid or cut-off sequence: one replacement, go on after its first byte.
    const std::string units = RunIconv(cd, bytes, [](std::string_view, std::string& output) {
        output += "\xFD\xFF";
        return size_t{1};
    });
    text = Platform::Utf16FromLeBytes(units);
    return true;
}

bool EncodeCharset(std::u16string_view text, std::string_view charset, std::string& bytes, std::string_view like)
{
    if (IsUtf8(charset)) {
        bytes = Platform::Utf16ToUtf8(text);
        return true;
    }
    if (const UINT codePage = TableCodePage(charset)) {
        bytes = Platform::ToNarrow(text, codePage);
        return true;
    }
    if (KeepsAscii(charset) && IsAscii(text)) {
        bytes.resize(text.size());  // narrowed in place, no temporary copy
        ConvertUnits(text.data(), text.size(), bytes.data());
        return true;
    }
    const std::optional<WideForm> wide = WideFormOf(charset, like);
    iconv_t cd = wide ? iconv_open(wide->iconvName, "UTF-16LE") : OpenIconv("UTF-16LE", charset, false);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const std::string units = Platform::Utf16LeBytes(text);
    // A character the charset cannot hold becomes one '?' per UTF-16 unit,
    // as the ANSI conversion of the same text does, so that both give the
    // same bytes (a footer searched for in the body must match).
    bytes = RunIconv(cd, units, [](std::string_view rest, std::string& output) {
        const bool pair = rest.size() >= 4 && (static_cast<unsigned char>(rest[1]) & 0xFC) == 0xD8 &&
                          (static_cast<unsigned char>(rest[3]) & 0xFC) == 0xDC;
        output += pair ? "??" : "?";
        return size_t{pair ? 4u : 2u};
    });
    if (wide)
        bytes.insert(0, wide->mark);
    return true;
}

bool EncodesPieceByPiece(std::string_view charset, std::u16string_view text)
{
    return IsUtf8(charset) || TableCodePage(charset) || (KeepsAscii(charset) && IsAscii(text));
}

bool IsKnownCharset(std::string_view charset)
{
    if (charset.empty() || IsUtf8(charset) || TableCodePage(charset) || KeepsAscii(charset) || FindWideLabel(charset))
        return true;
    iconv_t cd = OpenIconv("UTF-16LE", charset, true);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool ByteOrderInDoubt(std::string_view bytes, std::string_view charset)
{
    const WideLabel* wide = FindWideLabel(charset);
    if (!wide || wide->width != 2 || !wide->unordered)
        return false;
    const std::optional<WideForm> form = WideFormOf(charset, bytes);
    return form && form->mark.empty() && LineEndsInOtherOrder(bytes, wide->bigEndian);
}

bool ReadsBack(std::string_view bytes, std::string_view charset)
{
    if (IsUtf8(charset))
        return IsValidUtf8(bytes);
    if (TableCodePage(charset))
        return true;  // every byte has a character of its own
    if (KeepsAscii(charset) && IsAsciiBytes(bytes))
        return true;
    std::u16string text;
    std::string again;
    return !DecodeCharset(bytes, charset, text) || (EncodeCharset(text, charset, again, bytes) && again == bytes);
}

bool IsAsciiCompatible(std::string_view charset)
{
    constexpr std::string_view sample = "Az09 -\r\n";
    std::string bytes;
    return charset.empty() || !EncodeCharset(std::u16string(sample.begin(), sample.end()), charset, bytes) ||
           bytes == sample;
}

}  // namespace Cdo
