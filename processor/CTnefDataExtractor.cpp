#include "processor/CTnefDataExtractor.h"

#include <algorithm>
#include <string_view>

#include "message/TnefTransferEncoding.h"

CTnefDataExtractor::~CTnefDataExtractor() = default;

CRefCountPtr<KvMemoryBuffer> CTnefDataExtractor::Extract()
{
    CRefCountPtr<KvMemoryBuffer> data(new KvMemoryBufferEx());
    try {
        // Read where the message holds it: a stream of tens of megabytes is
        // not copied out first.
        const SharedBytes content = m_message ? Platform::GetWholeContent(m_message) : nullptr;
        if (!content)
            return data;
        const std::string_view bytes(*content);
        const size_t headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string_view::npos || bytes.size() - headerEnd <= 4)
            return data;
        const std::string_view body = bytes.substr(headerEnd + 4);
        if (!Tnef::IsBase64Encoded(m_header) || !Tnef::DecodeBase64(body, *data)) {
            data->Free();
            data->Write(body.data(), static_cast<DWORD>(std::min<size_t>(body.size(), 0xFFFFFFFFu)));
        }
        data->Rewind();
    } catch (...) {
        // What was read so far is all there is.
    }
    return data;
}
