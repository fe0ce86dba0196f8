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
    LongerThanDeclared,  // LZFu tokens that give more text than the raw size
};

// Decodes the text a piece at a time, so that nothing but the caller's text
// grows with it: eight bytes of text can come of one byte of tokens. The
// text never passes the raw size the header declares; tokens that would
// give more make the stream damaged (LongerThanDeclared), not cut short.
class Decoder {
public:
    // Checks the header and the CRC. The data must outlive the decoder.
    Status Open(const BYTE* data, size_t size);
    // Up to `count` more bytes of text; fewer only at its end (or past the
    // raw size: then Damage() says so).
    size_t Read(BYTE* out, size_t count);
    // Ok, or LongerThanDeclared once the tokens went past the raw size.
    Status Damage() const { return m_damage; }
    // The most text the stream can give: the raw size, or less where the
    // tokens cannot make that much.
    size_t MostText() const;

private:
    // The next byte of text; false at the end of the tokens.
    bool Next(BYTE& b);
    void Put(BYTE b);

    const BYTE* m_in = nullptr;
    size_t m_inSize = 0;
    size_t m_pos = 0;
    bool m_compressed = false;
    size_t m_rawSize = 0;
    size_t m_produced = 0;
    bool m_ended = true;
    Status m_damage = Status::Ok;
    unsigned m_control = 0;
    unsigned m_bit = 8;  // 8: the next item starts with a control byte
    size_t m_matchFrom = 0;
    size_t m_matchLeft = 0;
    size_t m_write = 0;
    std::vector<BYTE> m_dictionary;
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
