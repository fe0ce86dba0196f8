#include "message/CInetMailHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cdo/MimeLimits.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

CInetMailHeader::CInetMailHeader() = default;

CInetMailHeader::~CInetMailHeader() = default;

void CInetMailHeader::LoadFromMailMsg(IMailMsgProperties* message)
{
    m_fields.clear();
    if (!message)
        return;
    DWORD size = 0;
    message->GetContentSize(&size);

    // Read piece by piece up to the empty line that ends the header: this
    // runs for every message, and the body may be large.
    static constexpr char kEnd[] = "\r\n\r\n";
    constexpr size_t kPiece = 64 * 1024;
    std::vector<char> content;
    size_t searchFrom = 0;
    while (content.size() < size) {
        const size_t offset = content.size();
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kPiece, size - offset));
        content.resize(offset + n, '\0');  // a short read leaves zeros
        DWORD read = 0;
        if (FAILED(message->ReadContent(static_cast<DWORD>(offset), n, &read,
                                        reinterpret_cast<BYTE*>(content.data() + offset))))
            return;
        const auto found = std::search(content.begin() + static_cast<std::ptrdiff_t>(searchFrom), content.end(),
                                       kEnd, kEnd + 4);
        if (found != content.end()) {
            // The header as a string: it ends early at a zero byte.
            const size_t length = static_cast<size_t>(found - content.begin()) + 4;
            Parse(CStringA(content.data(), static_cast<int>(strnlen(content.data(), length))));
            return;
        }
        // The end may straddle two pieces.
        searchFrom = content.size() - std::min<size_t>(content.size(), 3);
    }
}

void CInetMailHeader::Parse(const CStringA& header)
{
    // A message with more fields than this is left as it came (the MIME
    // reader refuses it): the fields past the limit are not held.
    const size_t maxFields = Cdo::ReadMimeLimits().maxHeaderFields;
    CRefCountPtr<CInetMailHeaderValue> current;
    int position = 0;
    for (CStringA line = header.Tokenize("\r\n", position); position >= 0;
         line = header.Tokenize("\r\n", position)) {
        const char first = line.GetAt(0);
        if ((first == ' ' || first == '\t') && current) {
            current->AddLine(line);
            continue;
        }
        const int colon = line.Find(':');
        if (colon < 1)
            continue;
        if (current)
            m_fields.push_back(current);
        current = nullptr;
        if (m_fields.size() >= maxFields)
            break;
        current = new CInetMailHeaderValue(line.Left(colon));
        current->AddLine(line.Mid(colon + 1));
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
