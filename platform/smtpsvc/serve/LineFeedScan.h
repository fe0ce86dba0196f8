// Finding the few line feeds of a message that need more than copying as
// it is received or sent on: in mail nearly every line feed is an ordinary
// CR LF, so the text is looked at a block of 64 bytes at a time without a
// branch per byte (the compiler makes vector code of it), not a call per line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace SmtpSvc {

// The first line feed in text[from, to) for which `wanted(before, after)`
// holds, given the bytes on either side of it in `text` (0 where there is
// none); npos when there is none. `wanted` must not branch.
template <class Wanted>
size_t FindLineFeed(std::string_view text, size_t from, size_t to, Wanted wanted)
{
    constexpr size_t kBlock = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    to = std::min(to, text.size());
    size_t at = from;
    while (at < to) {
        // A whole block with a byte on either side of it.
        if (at > 0 && to - at >= kBlock && at + kBlock < text.size()) {
            // The bytes before and after each of the block's, by pointers of
            // their own: an index k - 1 would wrap round at k = 0.
            const unsigned char* block = bytes + at;
            const unsigned char* before = block - 1;
            const unsigned char* after = block + 1;
            unsigned any = 0;
            for (size_t k = 0; k < kBlock; ++k) {
                const bool lineFeed = block[k] == '\n';
                any |= static_cast<unsigned>(lineFeed) & static_cast<unsigned>(wanted(before[k], after[k]));
            }
            if (any == 0) {
                at += kBlock;
                continue;
            }
        }
        for (const size_t stop = std::min(to, at + kBlock); at < stop; ++at) {
            if (bytes[at] == '\n' &&
                wanted(at > 0 ? bytes[at - 1] : 0, at + 1 < text.size() ? bytes[at + 1] : 0))
                return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace SmtpSvc
