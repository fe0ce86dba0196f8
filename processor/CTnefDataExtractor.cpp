#include "processor/CTnefDataExtractor.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "message/TnefTransferEncoding.h"

CTnefDataExtractor::~CTnefDataExtractor() = default;

CRefCountPtr<KvMemoryBuffer> CTnefDataExtractor::Extract()
{
    CRefCountPtr<KvMemoryBuffer> data(new KvMemoryBufferEx());
    try {
        DWORD size = 0;
        if (!m_message || FAILED(m_message->GetContentSize(&size, nullptr)) || size < 1)
            return data;
        std::vector<BYTE> content(static_cast<size_t>(size) + 2, 0);
        DWORD read = 0;
        if (FAILED(m_message->ReadContent(0, size, &read, content.data(), nullptr)))
            return data;
        static constexpr BYTE kHeaderEnd[] = {'\r', '\n', '\r', '\n'};
        const auto begin = content.begin();
        // Only the bytes that were read: a short read leaves zeros behind.
        const auto end = begin + std::min(read, size);
        const auto found = std::search(begin, end, std::begin(kHeaderEnd), std::end(kHeaderEnd));
        if (found == end || end - found <= 4)
            return data;
        const std::string_view body(reinterpret_cast<const char*>(&*(found + 4)), static_cast<size_t>(end - found - 4));
        std::string decoded;
        if (Tnef::IsBase64Encoded(m_header) && Tnef::DecodeBase64(body, decoded))
            data->Write(reinterpret_cast<const BYTE*>(decoded.data()), static_cast<DWORD>(decoded.size()));
        else
            data->Write(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
        data->Rewind();
    } catch (...) {
        // What was read so far is all there is.
    }
    return data;
}
