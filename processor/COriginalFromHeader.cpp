#include "processor/COriginalFromHeader.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool IsFold(std::string_view header, size_t lineStart)
{
    return lineStart < header.size() && (header[lineStart] == ' ' || header[lineStart] == '\t');
}

bool StartsWithFrom(std::string_view line)
{
    static constexpr char kName[] = "from:";
    if (line.size() < 5)
        return false;
    for (size_t i = 0; i < 5; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

}  // namespace

CStringA COriginalFromHeader::FindInContent(const char* content, size_t size)
{
    // The text ends at a zero byte, the header at the first empty line.
    std::string_view text(content, strnlen(content, size));
    for (const std::string_view end : {std::string_view("\r\n\r\n"), std::string_view("\n\n")}) {
        const size_t found = text.find(end);
        if (found != std::string_view::npos)
            text = text.substr(0, found + end.size() / 2);
    }

    size_t lineStart = 0;
    while (lineStart < text.size()) {
        // A field runs over its continuation lines.
        size_t fieldEnd = lineStart;
        do {
            const size_t lineEnd = text.find('\n', fieldEnd);
            fieldEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        } while (IsFold(text, fieldEnd));
        const std::string_view field = text.substr(lineStart, fieldEnd - lineStart);
        if (StartsWithFrom(field) && field.find('@') != std::string_view::npos) {
            CStringA value(CStringA::StdString(field.substr(5)));
            value.Trim();
            return value;
        }
        lineStart = fieldEnd;
    }
    return CStringA();
}

void COriginalFromHeader::Find()
{
    m_value.Empty();
    if (!m_message)
        return;
    DWORD size = 0;
    if (FAILED(m_message->GetContentSize(&size, nullptr)) || size < 1)
        return;
    std::vector<char> content(static_cast<size_t>(size) + 2, '\0');
    DWORD read = 0;
    if (FAILED(m_message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(content.data()), nullptr)))
        return;
    m_value = FindInContent(content.data(), read);
}
