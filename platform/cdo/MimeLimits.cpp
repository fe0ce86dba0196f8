#include "platform/cdo/MimeLimits.h"

#include <map>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/win32/CStringT.h"

namespace Cdo {
namespace {

constexpr char kLimitsKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc";
constexpr char kMaxHeaderFieldsValue[] = "MaxHeaderFields";
constexpr char kMaxPartsValue[] = "MaxMimeParts";
// A Content-Type value longer than this is no real one; what follows is not
// looked at for the boundary.
constexpr size_t kLongestContentType = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && Platform::CompareNoCase<char>(text.substr(0, prefix.size()), prefix) == 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::CompareNoCase<char>(a, b) == 0;
}

// What a Content-Type value says for the scan.
struct ContentType {
    bool multipart = false;
    bool embeddedMessage = false;
    std::string boundary;
};

// The value of a parameter that starts at `text` (quoted or a token); moves
// `text` past it.
std::string ParameterValue(std::string_view& text)
{
    std::string value;
    if (!text.empty() && text.front() == '"') {
        size_t i = 1;
        for (; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        text.remove_prefix(std::min(i + 1, text.size()));
        return value;
    }
    size_t i = 0;
    while (i < text.size() && text[i] != ';' && !IsBlank(text[i]))
        ++i;
    value = text.substr(0, i);
    text.remove_prefix(i);
    return value;
}

ContentType ParseContentType(std::string_view value)
{
    ContentType type;
    value = TrimBlanks(value);
    size_t end = 0;
    while (end < value.size() && value[end] != ';' && !IsBlank(value[end]))
        ++end;
    const std::string_view media = value.substr(0, end);
    type.multipart = StartsNoCase(media, "multipart/");
    type.embeddedMessage = EqualsNoCase(media, "message/rfc822") || EqualsNoCase(media, "message/news") ||
                           EqualsNoCase(media, "message/global");
    if (!type.multipart)
        return type;
    std::string_view rest = value.substr(end);
    while (!rest.empty()) {
        const size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos)
            break;
        rest = TrimBlanks(rest.substr(semicolon + 1));
        if (!StartsNoCase(rest, "boundary"))
            continue;
        std::string_view after = TrimBlanks(rest.substr(8));
        if (after.empty() || after.front() != '=')
            continue;
        after = TrimBlanks(after.substr(1));
        type.boundary = ParameterValue(after);
        break;
    }
    return type;
}

// The scan: header blocks are counted field by field, bodies are read only
// for the delimiter lines of the multiparts open around them.
class LimitScan {
public:
    LimitScan(std::string_view bytes, const MimeLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    std::string Run()
    {
        size_t parts = 1;
        bool inHeader = true;
        size_t fields = 0;
        bool inContentType = false;
        std::string contentType;
        for (size_t pos = 0; pos < m_bytes.size();) {
            const size_t lf = m_bytes.find('\n', pos);
            const size_t next = lf == std::string_view::npos ? m_bytes.size() : lf + 1;
            std::string_view line = m_bytes.substr(pos, next - pos);
            pos = next;
            if (!line.empty() && line.back() == '\n')
                line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);

            if (inHeader) {
                if (line.empty()) {
                    const ContentType type = ParseContentType(contentType);
                    contentType.clear();
                    inContentType = false;
                    fields = 0;
                    if (type.embeddedMessage) {
                        if (++parts > m_limits.maxParts)
                            return TooManyParts();
                        continue;  // its own header block follows
                    }
                    if (type.multipart && !type.boundary.empty())
                        Open(type.boundary);
                    inHeader = false;
                } else if (line.front() == ' ' || line.front() == '\t') {
                    if (inContentType && contentType.size() < kLongestContentType)
                        contentType.append(line.substr(0, kLongestContentType - contentType.size()));
                } else {
                    if (++fields > m_limits.maxHeaderFields)
                        return "a header block holds more than " + std::to_string(m_limits.maxHeaderFields) +
                               " fields (the limit " + kMaxHeaderFieldsValue + ")";
                    inContentType = StartsNoCase(line, "content-type:");
                    if (inContentType)
                        contentType.assign(line.substr(13, kLongestContentType));
                }
                continue;
            }
            if (m_open.empty() || line.size() < 2 || line[0] != '-' || line[1] != '-')
                continue;
            const std::string_view marker = TrimBlanks(line.substr(2));
            if (Close(marker, false)) {
                if (++parts > m_limits.maxParts)
                    return TooManyParts();
                inHeader = true;
            } else if (marker.size() >= 2 && marker.substr(marker.size() - 2) == "--") {
                Close(marker.substr(0, marker.size() - 2), true);
            }
        }
        return std::string();
    }

private:
    std::string TooManyParts() const
    {
        return "the message holds more than " + std::to_string(m_limits.maxParts) + " parts (the limit " +
               kMaxPartsValue + ")";
    }

    void Open(const std::string& boundary)
    {
        m_open.push_back(boundary);
        ++m_count[boundary];
    }

    // A delimiter line of an open multipart ends what is open inside it
    // (and, when it closes, the multipart itself); false when no open
    // multipart has the boundary.
    bool Close(std::string_view boundary, bool closing)
    {
        const auto found = m_count.find(boundary);
        if (found == m_count.end())
            return false;
        while (m_open.back() != boundary)
            Pop();
        if (closing)
            Pop();
        return true;
    }

    void Pop()
    {
        const auto found = m_count.find(m_open.back());
        if (--found->second == 0)
            m_count.erase(found);
        m_open.pop_back();
    }

    std::string_view m_bytes;
    const MimeLimits& m_limits;
    std::vector<std::string> m_open;                 // boundaries of the open multiparts, innermost last
    std::map<std::string, size_t, std::less<>> m_count;  // how often each is open
};

}  // namespace

MimeLimits ReadMimeLimits()
{
    MimeLimits limits;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kLimitsKey, KEY_READ) != ERROR_SUCCESS)
        return limits;
    DWORD value = 0;
    if (key.QueryDWORDValue(kMaxHeaderFieldsValue, value) == ERROR_SUCCESS && value > 0)
        limits.maxHeaderFields = value;
    if (key.QueryDWORDValue(kMaxPartsValue, value) == ERROR_SUCCESS && value > 0)
        limits.maxParts = value;
    return limits;
}

std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits)
{
    return LimitScan(bytes, limits).Run();
}

}  // namespace Cdo
