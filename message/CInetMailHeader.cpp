#include "message/CInetMailHeader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cdo/MimeLimits.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

CInetMailHeader::CInetMailHeader() = default;

CInetMailHeader::~CInetMailHeader() = default;

void CInetMailHeader::LoadFromMailMsg(IMailMsgProperties* message)
{
    m_fields.clear();
    if (!message)
        return;
    // A content the message shares is parsed where it lies.
    if (const SharedBytes shared = Platform::GetSharedContent(message)) {
        const size_t end = shared->find("\r\n\r\n");
        if (end != std::string::npos)
            Parse(std::string_view(shared->data(), strnlen(shared->data(), end + 4)));
        return;
    }
    DWORD size = 0;
    message->GetContentSize(&size);

    // Read piece by piece up to the empty line that ends the header: this
    // runs for every message, and the body may be large.
    static constexpr char kEnd[] = "\r\n\r\n";
    constexpr size_t kPiece = 64 * 1024;
    std::string content;
    size_t searchFrom = 0;
    while (content.size() < size) {
        const size_t offset = content.size();
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kPiece, size - offset));
        content.resize(offset + n, '\0');  // a short read leaves zeros
        DWORD read = 0;
        if (FAILED(message->ReadContent(static_cast<DWORD>(offset), n, &read,
                                        reinterpret_cast<BYTE*>(content.data() + offset))))
            return;
        const size_t found = content.find(kEnd, searchFrom, 4);
        if (found != std::string::npos) {
            // The header ends early at a zero byte. Parsed in place: a
            // header may be tens of megabytes.
            const size_t length = found + 4;
            Parse(std::string_view(content.data(), strnlen(content.data(), length)));
            return;
        }
        // The end may straddle two pieces.
        searchFrom = content.size() - std::min<size_t>(content.size(), 3);
    }
}

void CInetMailHeader::Parse(std::string_view header)
{
    // A message with more fields than this is left as it came (the MIME
    // reader refuses it): the fields past the limit are not held.
    const size_t maxFields = Cdo::ReadMimeLimits().maxHeaderFields;
    CRefCountPtr<CInetMailHeaderValue> current;
    // Lines end at any run of CR and LF; each value line is copied once.
    size_t position = 0;
    while ((position = header.find_first_not_of("\r\n", position)) != std::string_view::npos) {
        const size_t end = std::min(header.find_first_of("\r\n", position), header.size());
        const std::string_view line = header.substr(position, end - position);
        position = end;
        if ((line.front() == ' ' || line.front() == '\t') && current) {
            current->AddLine(CStringA(line));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon < 1)
            continue;
        if (current)
            m_fields.push_back(current);
        current = nullptr;
        if (m_fields.size() >= maxFields)
            break;
        current = new CInetMailHeaderValue(CStringA(line.substr(0, colon)));
        current->AddLine(CStringA(line.substr(colon + 1)));
    }
    if (current)
        m_fields.push_back(current);
}

CRefCountPtr<CInetMailHeaderValue> CInetMailHeader::FindField(const CStringA& name) const
{
    for (const auto& field : m_fields)
        if (field->GetName().CompareNoCase(name) == 0)
            return field;
    return nullptr;
}

CStringA CInetMailHeader::GetText() const
{
    CStringA text;
    for (const auto& field : m_fields)
        text += field->GetText();
    return text;
}
