// The compressed RTF format of PR_RTF_COMPRESSED: a 16-byte header (size
// after the first field, raw size, "LZFu" or "MELA", CRC-32 of the bytes
// after the header) and an LZ77 token stream over a 4096-byte dictionary
// preloaded with a fixed RTF prefix.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace CompressedRtf {

constexpr DWORD kHeaderSize = 16;
constexpr DWORD kTypeCompressed = 0x75465A4C;    // "LZFu"
constexpr DWORD kTypeUncompressed = 0x414C454D;  // "MELA"

enum class Status {
    Ok,
    TooShort,        // fewer than 16 bytes
    SizeBeyondData,  // the header's size runs past the data (or below the header)
    UnknownType,     // neither LZFu nor MELA
    BadCrc,          // LZFu data whose CRC does not match
};

// Decodes `size` bytes into `text`. A token stream that ends without its end
// marker gives the text decoded so far (Ok). Nothing is allocated on the
// strength of the raw size field alone.
Status Decompress(const BYTE* data, size_t size, std::string& text);

// Encodes text as LZFu, choosing the longest match at every step.
std::vector<BYTE> Compress(const BYTE* text, size_t size);

// The format's CRC-32: reflected polynomial 0xEDB88320, start 0, no final
// inversion.
DWORD Crc(const BYTE* data, size_t size);

}  // namespace CompressedRtf
