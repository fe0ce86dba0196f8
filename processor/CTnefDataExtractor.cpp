#include "processor/CTnefDataExtractor.h"

#include <algorithm>
#include <vector>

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
        m_message->ReadContent(0, size, &read, content.data(), nullptr);
        static constexpr BYTE kHeaderEnd[] = {'\r', '\n', '\r', '\n'};
        const auto begin = content.begin();
        const auto end = begin + size;
        const auto found = std::search(begin, end, std::begin(kHeaderEnd), std::end(kHeaderEnd));
        if (found != end && end - found > 4)
            data->Write(&*(found + 4), static_cast<DWORD>(end - found - 4));
        data->Rewind();
    } catch (...) {
        // What was read so far is all there is.
    }
    return data;
}
