#include "message/CInetMailHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    if (size == 0)
        return;
    // Two zero bytes after the content, so it always ends as a string.
    std::vector<BYTE> content(static_cast<size_t>(size) + 2, 0);
    DWORD read = 0;
    message->ReadContent(0, size, &read, content.data());

    static constexpr char kEnd[] = "\r\n\r\n";
    const char* begin = reinterpret_cast<const char*>(content.data());
    const char* found = std::search(begin, begin + size, kEnd, kEnd + 4);
    if (found == begin + size)
        return;
    // The header as a string: it ends early at a zero byte.
    const size_t length = static_cast<size_t>(found - begin) + 4;
    Parse(CStringA(begin, static_cast<int>(strnlen(begin, length))));
}

void CInetMailHeader::Parse(const CStringA& header)
{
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
