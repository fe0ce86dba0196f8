#include "message/tnef/PlainTextHtml.h"

#include <algorithm>
#include <string>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CodePageConversion.h"
#include "platform/win32/CodePage.h"

namespace {

struct NamedCodePage {
    UINT codePage;
    const char* charset;
};

// Code pages without a shift state in which "<", "&" and the control bytes
// never stand inside a multibyte character (the East Asian double-byte sets
// take other ASCII bytes as trail bytes, which escaping passes over), so text
// in them is escaped byte by byte; with the names Windows gives them.
constexpr NamedCodePage kHtmlCodePages[] = {
    {874, "windows-874"},     {1250, "windows-1250"},   {1251, "windows-1251"},   {1252, "windows-1252"},
    {1253, "windows-1253"},   {1254, "windows-1254"},   {1255, "windows-1255"},   {1256, "windows-1256"},
    {1257, "windows-1257"},   {1258, "windows-1258"},   {65001, "utf-8"},         {866, "cp866"},
    {932, "shift_jis"},       {936, "gb2312"},          {949, "ks_c_5601-1987"},  {950, "big5"},
    {20127, "us-ascii"},      {20866, "koi8-r"},        {21866, "koi8-u"},        {28591, "iso-8859-1"},
    {28592, "iso-8859-2"},    {28593, "iso-8859-3"},    {28594, "iso-8859-4"},    {28595, "iso-8859-5"},
    {28596, "iso-8859-6"},    {28597, "iso-8859-7"},    {28598, "iso-8859-8"},    {28599, "iso-8859-9"},
    {28603, "iso-8859-13"},   {28605, "iso-8859-15"},   {51932, "euc-jp"},        {51949, "euc-kr"},
    {54936, "gb18030"},
};

constexpr std::string_view kClose = "</pre></body></html>";

// Units of UTF-16 converted at a time: the text is never held escaped whole.
constexpr size_t kPieceUnits = 64 * 1024;

// Bytes of 8-bit text escaped between two looks at the size.
constexpr size_t kPieceBytes = 64 * 1024;

[[noreturn]] void ThrowTooLarge(size_t limit)
{
    throw Error::KvExceptionText(
        StrFormat("The HTML body made of the plain-text body is larger than %llu bytes, the most this message may hold.",
                  static_cast<unsigned long long>(limit)));
}

void CheckSize(const std::string& html, size_t limit)
{
    if (html.size() > limit)
        ThrowTooLarge(limit);
}

std::string Opening(UINT codePage)
{
    const char* charset = HtmlCharsetOf(codePage);
    if (!charset)
        return "<html><body><pre>";
    return std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset +
           "\"></head><body><pre>";
}

bool IsAsciiLetter(unsigned c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Appends one character of the text (a byte or a UTF-16 unit) as HTML;
// `next` is the one after it, 0 at the end.
template <class String>
void AppendEscaped(String& out, unsigned c, unsigned next)
{
    using Unit = typename String::value_type;
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
        return;
    if (c == '<' && (IsAsciiLetter(next) || next == '/' || next == '!' || next == '?')) {
        out.append({Unit('&'), Unit('l'), Unit('t'), Unit(';')});
        return;
    }
    if (c == '&' && (IsAsciiLetter(next) || (next >= '0' && next <= '9') || next == '#')) {
        out.append({Unit('&'), Unit('a'), Unit('m'), Unit('p'), Unit(';')});
        return;
    }
    out.push_back(static_cast<Unit>(c));
}

// The text's own bytes, escaped.
std::string HtmlOfBytes(std::string_view text, UINT codePage, size_t limit)
{
    std::string html = Opening(codePage);
    html.reserve(std::min(html.size() + text.size() + text.size() / 16 + kClose.size(), limit));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t start = 0; start < text.size(); start += kPieceBytes) {
        const size_t end = std::min(text.size(), start + kPieceBytes);
        for (size_t i = start; i < end; ++i)
            AppendEscaped(html, bytes[i], i + 1 < text.size() ? bytes[i + 1] : 0);
        CheckSize(html, limit);
    }
    html += kClose;
    CheckSize(html, limit);
    return html;
}

// UTF-16 read from little-endian bytes where they lie.
struct Utf16LeUnits {
    std::string_view bytes;
    size_t size() const { return bytes.size() / 2; }
    char16_t operator[](size_t i) const
    {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
};

// Appends a piece of escaped text in the code page; false, nothing
// appended, when the code page cannot hold one of its characters.
bool AppendEncoded(std::u16string_view piece, UINT codePage, std::string& out)
{
    if (piece.empty())
        return true;
    if (codePage == CP_UTF8) {
        out += Platform::Utf16ToUtf8(piece);
        return true;
    }
    // Four bytes hold any character of these code pages (GB18030's longest).
    const size_t at = out.size();
    const size_t room = piece.size() * 4;
    out.resize(at + room);
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(codePage, 0, piece.data(), static_cast<int>(piece.size()), out.data() + at,
                                            static_cast<int>(room), nullptr, &usedDefault);
    out.resize(written > 0 && !usedDefault ? at + static_cast<size_t>(written) : at);
    return written > 0 && !usedDefault;
}

// The escaped text in the code page, a piece at a time; false when the code
// page cannot hold it.
template <class Units>
bool HtmlOfUnicode(const Units& units, UINT codePage, size_t limit, std::string& html)
{
    html = Opening(codePage);
    html.reserve(std::min(html.size() + units.size() + kClose.size(), limit));
    std::u16string piece;
    for (size_t start = 0; start < units.size();) {
        size_t end = std::min(units.size(), start + kPieceUnits);
        // A surrogate pair stays in one piece.
        if (end < units.size() && units[end - 1] >= 0xD800 && units[end - 1] < 0xDC00)
            ++end;
        piece.clear();
        for (size_t i = start; i < end; ++i)
            AppendEscaped(piece, units[i], i + 1 < units.size() ? units[i + 1] : 0);
        if (!AppendEncoded(piece, codePage, html))
            return false;
        CheckSize(html, limit);
        start = end;
    }
    html += kClose;
    CheckSize(html, limit);
    return true;
}

// In the message's code page when it holds the text, else in UTF-8.
template <class Units>
PlainTextHtml HtmlOfUnicodeText(const Units& units, UINT codePage, size_t limit)
{
    PlainTextHtml result;
    std::string html;
    if (codePage != CP_UTF8 && HtmlCharsetOf(codePage) && HtmlOfUnicode(units, codePage, limit, html)) {
        result.codePage = codePage;
    } else {
        html.clear();
        html.shrink_to_fit();
        HtmlOfUnicode(units, CP_UTF8, limit, html);
        result.codePage = CP_UTF8;
    }
    result.bytes = CStringA(std::move(html));
    return result;
}

}  // namespace

const char* HtmlCharsetOf(UINT codePage)
{
    for (const NamedCodePage& named : kHtmlCodePages)
        if (named.codePage == codePage)
            return named.charset;
    return nullptr;
}

PlainTextHtml MakePlainTextHtml(std::string_view text, bool unicode, UINT codePage, size_t limit)
{
    if (unicode)
        return HtmlOfUnicodeText(Utf16LeUnits{text}, codePage, limit);
    // Without a code page of its own, 8-bit text is taken to be in the ANSI
    // one, as the footers will be; it stays unnamed as the text was.
    if (codePage == 0 || HtmlCharsetOf(codePage))
        return {CStringA(HtmlOfBytes(text, codePage, limit)), codePage};
    if (!Platform::IsValidCodePage(codePage))
        throw Error::KvExceptionText(StrFormat(
            "The plain-text body is in code page %u, which cannot be read; no HTML body is made of it.", codePage));
    // Widened whole before it is escaped: text past the limit is not.
    if (text.size() > limit)
        throw Error::KvExceptionText(StrFormat("The plain-text body is larger than %llu bytes, the most this message "
                                               "may hold; no HTML body is made of it.",
                                               static_cast<unsigned long long>(limit)));
    CStringW wide;
    try {
        wide = ConvertToUnicode(CStringA(text), codePage);
    } catch (const Error::KvException& e) {
        throw Error::KvExceptionText(StrFormat("The plain-text body in code page %u cannot be read. %s", codePage,
                                               e.GetErrorText()));
    }
    return HtmlOfUnicodeText(std::u16string_view(wide.view()), CP_UTF8, limit);
}
