#include "platform/cdo/CharsetConverterHold.h"

#include <gmime/gmime.h>

#include <cctype>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

// Every charset name glibc knows (some 1,700 with their aliases, each
// spelled by its letters and digits) fits; a message cannot make this hold
// more.
constexpr size_t kMostHeld = 4096;
// Unknown names remembered; past this one is tried again where it recurs,
// as GMime itself tries it.
constexpr size_t kMostRemembered = 4096;
bool IsNameByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7f && c != '?' && c != '\'' && c != '"' && c != '=';
}

// The name that ends before `end` (a '?' or '\'') and starts at `start`,
// however long: iconv opens names padded with as many slashes or commas as
// a message likes. A scan stops at the first byte no name holds, so the
// scans of one text read each byte a bounded number of times.
std::string_view NameBetween(std::string_view bytes, size_t start, char end)
{
    size_t pos = start;
    while (pos < bytes.size() && IsNameByte(bytes[pos]))
        ++pos;
    if (pos == start || pos >= bytes.size() || bytes[pos] != end)
        return {};
    return bytes.substr(start, pos - start);
}

// The name as the converter it opens: its letters and digits in upper case,
// up to iconv's first '/'. Spellings iconv reads alike ("UTF-8", "utf8",
// "UTF-8,,,,") are held once.
std::string ConverterKey(const char* name)
{
    std::string key;
    for (const char* c = name; *c && *c != '/'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return key;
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
    const std::string iconvName = g_mime_charset_iconv_name(name.c_str());
    std::string key = ConverterKey(iconvName.c_str());
    if (key.empty() || m_opened.count(key) || m_failed.count(iconvName))
        return;
    const iconv_t cd = iconv_open("UTF-8", iconvName.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        m_held.push_back(cd);
        m_opened.insert(std::move(key));
    } else if (m_failed.size() < kMostRemembered) {
        m_failed.insert(iconvName);
    }
}

void CharsetConverterHold::Release()
{
    for (const iconv_t cd : m_held)
        iconv_close(cd);
    m_held.clear();
    m_opened.clear();
    m_failed.clear();
}

}  // namespace Cdo
