#include "processor/COriginalFromHeader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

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

// Whether `bytes` hold the end of the header block: an empty line or a zero byte.
bool HoldsHeaderEnd(std::string_view bytes)
{
    return bytes.find("\n\n") != std::string_view::npos || bytes.find("\r\n\r\n") != std::string_view::npos ||
           bytes.find('\0') != std::string_view::npos;
}

constexpr size_t kBlock = 64 * 1024;

}  // namespace

std::optional<CStringA> COriginalFromHeader::FindInContent(const char* content, size_t size)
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
        if (StartsWithFrom(field)) {
            CStringA value(CStringA::StdString(field.substr(5)));
            value.Trim();
            return value;
        }
        lineStart = fieldEnd;
    }
    return std::nullopt;
}

void COriginalFromHeader::Find()
{
    m_value.Empty();
    m_found = false;
    if (!m_message)
        return;
    // Only the header block is searched: the content is taken block by
    // block up to its end (the first empty line, or a zero byte), not whole.
    if (const SharedBytes shared = Platform::GetSharedContent(m_message)) {
        // Where the message shares it, without a copy.
        const std::string_view content(*shared);
        size_t taken = 0;
        while (taken < content.size()) {
            const size_t from = taken >= 3 ? taken - 3 : 0;
            taken = std::min(content.size(), taken + kBlock);
            if (HoldsHeaderEnd(content.substr(from, taken - from)))
                break;
        }
        Take(FindInContent(content.data(), taken));
        return;
    }
    DWORD size = 0;
    if (FAILED(m_message->GetContentSize(&size, nullptr)) || size < 1)
        return;
    std::string content;
    DWORD offset = 0;
    while (offset < size) {
        const DWORD wanted = std::min(static_cast<DWORD>(kBlock), size - offset);
        content.resize(offset + wanted);
        DWORD read = 0;
        if (FAILED(m_message->ReadContent(offset, wanted, &read, reinterpret_cast<BYTE*>(content.data()) + offset,
                                          nullptr)))
            return;
        content.resize(offset + read);
        if (read == 0)
            break;
        const size_t from = offset >= 3 ? offset - 3 : 0;
        offset += read;
        if (HoldsHeaderEnd(std::string_view(content).substr(from)))
            break;
    }
    Take(FindInContent(content.data(), content.size()));
}

void COriginalFromHeader::Take(std::optional<CStringA> value)
{
    m_found = value.has_value();
    m_value = value ? *value : CStringA();
}
