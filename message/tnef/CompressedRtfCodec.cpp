#include "message/tnef/CompressedRtfCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace CompressedRtf {

namespace {

constexpr size_t kDictionarySize = 4096;
constexpr size_t kDictionaryMask = kDictionarySize - 1;
constexpr size_t kMinMatch = 2;
constexpr size_t kMaxMatch = 17;
// Candidates looked at per position: enough for real RTF, and a bound on the
// work hostile text can cause.
constexpr size_t kMaxChain = 256;

// The text both sides preload into the dictionary.
constexpr char kPrefix[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr size_t kPrefixSize = sizeof(kPrefix) - 1;
static_assert(kPrefixSize == 207);

DWORD ReadDword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

void WriteDword(BYTE* p, DWORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

struct Dictionary {
    Dictionary() { std::memcpy(bytes.data(), kPrefix, kPrefixSize); }
    std::array<BYTE, kDictionarySize> bytes{};
};

}  // namespace

DWORD Crc(const BYTE* data, size_t size)
{
    if (size == 0)
        return 0;
    // zlib's CRC-32 inverts before and after; this format does neither.
    return ~static_cast<DWORD>(crc32_z(0xFFFFFFFFul, data, size));
}

Status Decoder::Open(const BYTE* data, size_t size)
{
    m_ended = true;
    m_damage = Status::Ok;
    if (!data || size < kHeaderSize)
        return Status::TooShort;
    const DWORD compressedSize = ReadDword(data);
    const DWORD rawSize = ReadDword(data + 4);
    const DWORD type = ReadDword(data + 8);
    const DWORD crc = ReadDword(data + 12);
    // The size counts from the raw-size field on.
    if (compressedSize < kHeaderSize - 4 || compressedSize > size - 4)
        return Status::SizeBeyondData;
    m_in = data + kHeaderSize;
    m_inSize = compressedSize - (kHeaderSize - 4);
    if (type == kTypeUncompressed) {
        // Stored text: what lies past the raw size is not part of it.
        m_inSize = std::min<size_t>(m_inSize, rawSize);
    } else if (type != kTypeCompressed) {
        return Status::UnknownType;
    } else if (Crc(m_in, m_inSize) != crc) {
        return Status::BadCrc;
    }
    m_compressed = type == kTypeCompressed;
    m_rawSize = rawSize;
    m_pos = 0;
    m_produced = 0;
    m_bit = 8;
    m_matchLeft = 0;
    if (m_compressed) {
        m_dictionary.assign(kDictionarySize, 0);
        std::memcpy(m_dictionary.data(), kPrefix, kPrefixSize);
        m_write = kPrefixSize;
    }
    m_ended = false;
    return Status::Ok;
}

size_t Decoder::MostText() const
{
    // One control byte and eight tokens of 17 bytes each give at most eight
    // bytes of text per byte.
    return std::min(m_rawSize, m_compressed ? m_inSize * 8 : m_inSize);
}

void Decoder::Put(BYTE b)
{
    m_dictionary[m_write] = b;
    m_write = (m_write + 1) & kDictionaryMask;
}

bool Decoder::Next(BYTE& b)
{
    if (m_matchLeft == 0) {
        if (!m_compressed) {
            if (m_pos >= m_inSize)
                return false;
            b = m_in[m_pos++];
            return true;
        }
        if (m_bit == 8) {
            if (m_pos >= m_inSize)
                return false;
            m_control = m_in[m_pos++];
            m_bit = 0;
        }
        const bool token = m_control & (1u << m_bit++);
        if (!token) {
            if (m_pos >= m_inSize)
                return false;
            b = m_in[m_pos++];
            Put(b);
            return true;
        }
        if (m_pos + 2 > m_inSize)
            return false;
        const unsigned value = unsigned(m_in[m_pos]) << 8 | m_in[m_pos + 1];
        m_pos += 2;
        m_matchFrom = value >> 4;
        if (m_matchFrom == m_write)
            return false;  // the end marker
        m_matchLeft = (value & 0xF) + kMinMatch;
    }
    // Byte by byte: a match may run on into the bytes it is itself writing.
    b = m_dictionary[m_matchFrom];
    m_matchFrom = (m_matchFrom + 1) & kDictionaryMask;
    --m_matchLeft;
    Put(b);
    return true;
}

size_t Decoder::Read(BYTE* out, size_t count)
{
    size_t n = 0;
    while (n < count && !m_ended) {
        BYTE b = 0;
        if (!Next(b)) {
            m_ended = true;
        } else if (m_produced == m_rawSize) {
            m_damage = Status::LongerThanDeclared;
            m_ended = true;
        } else {
            out[n++] = b;
            ++m_produced;
        }
    }
    return n;
}

Status Decompress(const BYTE* data, size_t size, std::string& text)
{
    text.clear();
    Decoder decoder;
    const Status opened = decoder.Open(data, size);
    if (opened != Status::Ok)
        return opened;
    text.resize(decoder.MostText());
    text.resize(decoder.Read(reinterpret_cast<BYTE*>(text.data()), text.size()));
    if (decoder.Damage() == Status::Ok) {
        // Reading past the raw size finds tokens beyond it, if any.
        BYTE probe = 0;
        decoder.Read(&probe, 1);
    }
    if (decoder.Damage() != Status::Ok) {
        text.clear();
        return decoder.Damage();
    }
    return Status::Ok;
}

namespace {

// Greedy LZFu encoder. Positions are absolute (the prefix starts at 0), so
// a position is usable while it lies less than the dictionary size behind
// the write position; a match may run on past the write position into the
// bytes it is itself producing, as the decoder copies byte by byte.
class Encoder {
public:
    Encoder(const BYTE* text, size_t size) : m_in(text), m_size(size)
    {
        m_out.reserve(kHeaderSize + size + size / 8 + 8);
        m_out.resize(kHeaderSize);
        for (size_t p = 0; p + 1 < kPrefixSize; ++p)
            Insert(p);
    }

    std::vector<BYTE> Run()
    {
        size_t i = 0;
        while (i < m_size) {
            size_t offset = 0;
            const size_t length = LongestMatch(i, offset);
            if (length >= kMinMatch) {
                PutToken(static_cast<unsigned>(((offset & kDictionaryMask) << 4) | (length - kMinMatch)));
                for (size_t k = 0; k < length; ++k)
                    Append(m_in[i + k]);
                i += length;
            } else {
                PutLiteral(m_in[i]);
                Append(m_in[i]);
                ++i;
            }
        }
        PutToken(static_cast<unsigned>((m_write & kDictionaryMask) << 4));  // end marker

        BYTE* header = m_out.data();
        WriteDword(header, static_cast<DWORD>(m_out.size() - 4));
        WriteDword(header + 4, static_cast<DWORD>(m_size));
        WriteDword(header + 8, kTypeCompressed);
        WriteDword(header + 12, Crc(m_out.data() + kHeaderSize, m_out.size() - kHeaderSize));
        return std::move(m_out);
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    static constexpr unsigned kHashBits = 12;

    BYTE At(size_t position) const { return m_dict.bytes[position & kDictionaryMask]; }
    // A hash of the two bytes a match starts with; candidates of another
    // pair that share it fail the comparison.
    static unsigned Key(BYTE a, BYTE b) { return ((unsigned(a) << 8 | b) * 2654435761u) >> (32 - kHashBits); }

    // Chains the position once the byte after it is known.
    void Insert(size_t position)
    {
        const unsigned key = Key(At(position), At(position + 1));
        m_tables->prev[position & kDictionaryMask] = m_tables->head[key];
        m_tables->head[key] = position;
    }

    void Append(BYTE b)
    {
        m_dict.bytes[m_write & kDictionaryMask] = b;
        Insert(m_write - 1);
        ++m_write;
    }

    size_t MatchLength(size_t start, size_t i, size_t limit) const
    {
        const size_t distance = m_write - start;
        size_t length = 0;
        while (length < limit) {
            const BYTE b = length < distance ? At(start + length) : m_in[i + length - distance];
            if (b != m_in[i + length])
                break;
            ++length;
        }
        return length;
    }

    // The longest match for the text at i; of equal ones the oldest.
    size_t LongestMatch(size_t i, size_t& offset) const
    {
        const size_t limit = std::min(kMaxMatch, m_size - i);
        if (limit < kMinMatch)
            return 0;
        size_t best = 0;
        auto consider = [&](size_t start) {
            const size_t length = MatchLength(start, i, limit);
            if (length >= kMinMatch && length >= best) {
                best = length;
                offset = start;
            }
        };
        // The byte just written pairs with the next input byte, so it is
        // not chained yet.
        consider(m_write - 1);
        size_t steps = 0;
        for (size_t start = m_tables->head[Key(m_in[i], m_in[i + 1])];
             start != kNone && m_write - start < kDictionarySize && steps < kMaxChain && best < limit;
             start = m_tables->prev[start & kDictionaryMask], ++steps)
            consider(start);
        return best;
    }

    void NextItem(bool token)
    {
        if (m_items == 8) {
            m_control = m_out.size();
            m_out.push_back(0);
            m_items = 0;
        }
        if (token)
            m_out[m_control] |= static_cast<BYTE>(1u << m_items);
        ++m_items;
    }

    void PutLiteral(BYTE b)
    {
        NextItem(false);
        m_out.push_back(b);
    }

    void PutToken(unsigned token)
    {
        NextItem(true);
        m_out.push_back(static_cast<BYTE>(token >> 8));
        m_out.push_back(static_cast<BYTE>(token));
    }

    const BYTE* m_in;
    size_t m_size;
    Dictionary m_dict;
    size_t m_write = kPrefixSize;
    // Newest position per hash, and per position the one before it.
    struct Tables {
        Tables() { head.fill(kNone); }
        std::array<size_t, size_t(1) << kHashBits> head;
        std::array<size_t, kDictionarySize> prev{};
    };
    std::unique_ptr<Tables> m_tables = std::make_unique<Tables>();
    std::vector<BYTE> m_out;
    size_t m_control = 0;
    unsigned m_items = 8;
};

}  // namespace

std::vector<BYTE> Compress(const BYTE* text, size_t size)
{
    return Encoder(text, size).Run();
}

}  // namespace CompressedRtf
