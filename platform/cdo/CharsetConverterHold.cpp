#include "platform/cdo/CharsetConverterHold.h"

#include <gmime/gmime.h>

#include <cctype>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

// Every charset name glibc knows (some 1,200 with their aliases) fits; a
// message cannot make this hold more.
constexpr size_t kMostHeld = 2048;
// Unknown names remembered; past this one is tried again where it recurs,
// as GMime itself tries it.
constexpr size_t kMostRemembered = 4096;
// No charset name is longer.
constexpr size_t kLongestName = 64;

bool IsNameByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7f && c != '?' && c != '\'' && c != '"' && c != '=';
}

// The name that ends before `end` (a '?' or '\'') and starts at `start`.
std::string_view NameBetween(std::string_view bytes, size_t start, char end)
{
    size_t pos = start;
    while (pos < bytes.size() && pos - start <= kLongestName && IsNameByte(bytes[pos]))
        ++pos;
    if (pos == start || pos - start > kLongestName || pos >= bytes.size() || bytes[pos] != end)
        return {};
    return bytes.substr(start, pos - start);
}

// The name as iconv reads it: upper case, without the bytes it leaves out.
std::string IconvSpelling(const char* name)
{
    std::string spelling;
    for (const char* c = name; *c && *c != '/'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) || std::string_view("_-.,:").find(*c) != std::string_view::npos)
            spelling += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return spelling;
}

}  // namespace

void CharsetConverterHold::Hold(std::string_view bytes)
{
    detail::EnsureGMime();  // GMime's table of charset names
    for (size_t pos = bytes.find("=?"); pos != std::string_view::npos; pos = bytes.find("=?", pos + 2))
        HoldName(NameBetween(bytes, pos + 2, '?'));
    for (size_t pos = bytes.find("*="); pos != std::string_view::npos; pos = bytes.find("*=", pos + 2)) {
        const size_t start = pos + 2 < bytes.size() && bytes[pos + 2] == '"' ? pos + 3 : pos + 2;
        HoldName(NameBetween(bytes, start, '\''));
    }
}

void CharsetConverterHold::HoldName(std::string_view label)
{
    // An encoded word's charset may carry a language after '*'.
    label = label.substr(0, label.find('*'));
    if (label.empty() || m_held.size() >= kMostHeld)
        return;
    const std::string name(label);
    const char* iconvName = g_mime_charset_iconv_name(name.c_str());
    std::string spelling = IconvSpelling(iconvName);
    if (spelling.empty() || m_tried.count(spelling))
        return;
    const iconv_t cd = iconv_open("UTF-8", iconvName);
    const bool known = cd != reinterpret_cast<iconv_t>(-1);
    if (known)
        m_held.push_back(cd);
    if (known || m_tried.size() < kMostRemembered)
        m_tried.insert(std::move(spelling));
}

void CharsetConverterHold::Release()
{
    for (const iconv_t cd : m_held)
        iconv_close(cd);
    m_held.clear();
    m_tried.clear();
}

}  // namespace Cdo
