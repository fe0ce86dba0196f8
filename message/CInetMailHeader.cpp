#include "message/CInetMailHeader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "message/HeaderLines.h"
#include "platform/cdo/MimeLimits.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

CInetMailHeader::CInetMailHeader() = default;

CInetMailHeader::~CInetMailHeader() = default;

namespace {

// The colon after the field name `line` starts; npos for a line that starts no field.
size_t NameEnd(std::string_view line)
{
    const size_t colon = line.find(':');
    return colon == 0 ? std::string_view::npos : colon;
}

}  // namespace

void CInetMailHeader::LoadFromMailMsg(IMailMsgProperties* message)
{
    m_fields.clear();
    if (!message)
        return;
    // A content the message shares is parsed where it lies.
    if (const SharedBytes shared = Platform::GetSharedContent(message)) {
        const size_t end = shared->find("\r\n\r\n");
        if (end != std::string::npos)
            Parse(shared, std::string_view(shared->data(), strnlen(shared->data(), end + 4)));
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
            // The header ends early at a zero byte.
            const SharedBytes read = std::make_shared<const std::string>(std::move(content));
            Parse(read, std::string_view(read->data(), strnlen(read->data(), found + 4)));
            return;
        }
        // The end may straddle two pieces.
        searchFrom = content.size() - std::min<size_t>(content.size(), 3);
    }
}

void CInetMailHeader::Parse(const SharedBytes& content, std::string_view header)
{
    // A message with more fields than this is left as it came (the MIME
    // reader refuses it): the fields past the limit are not held.
    const size_t maxFields = Cdo::ReadMimeLimits().maxHeaderFields;
    std::string_view rest = header;
    std::string_view line;
    while (m_fields.size() < maxFields && HeaderLines::Next(rest, line)) {
        // A line with no colon, or with the colon first, is no field.
        const size_t colon = NameEnd(line);
        if (colon == std::string_view::npos)
            continue;
        // The field runs over its continuation lines, and over the lines
        // that are no field among them, up to the line of the next field.
        const char* end = line.data() + line.size();
        std::string_view next = rest;
        std::string_view following;
        while (HeaderLines::Next(next, following) &&
               (HeaderLines::IsContinuation(following) || NameEnd(following) == std::string_view::npos)) {
            end = following.data() + following.size();
            rest = next;
        }
        const char* value = line.data() + colon + 1;
        m_fields.push_back(new CInetMailHeaderValue(content, line.substr(0, colon),
                                                    std::string_view(value, static_cast<size_t>(end - value))));
    }
}

CRefCountPtr<CInetMailHeaderValue> CInetMailHeader::FindField(std::string_view name) const
{
    for (const auto& field : m_fields)
        if (field->HasName(name))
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
