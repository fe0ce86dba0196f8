/*
 * Encodes typed values into the inherited byte buffer and decodes them back. Each write puts a
 * little-endian size, or a marker byte and a length, ahead of the data. Each read checks that size
 * against its target and the bytes left before copying anything. ReadSized serves the integer and
 * flag reads, and ReadTextHead serves both text reads. All of them move the buffer's single
 * position, so values must be read in the order they were written.
 */
#include "base/KvMemoryArchive.h"

#include <string>

namespace {

// Least significant byte first: 0x12345678 is written as 78 56 34 12.
void PutLE32(BYTE* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(v >> (8 * i));
}

// Inverse of PutLE32: bytes 78 56 34 12 give 0x12345678.
uint32_t GetLE32(const BYTE* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

KvMemoryArchive::~KvMemoryArchive() = default;

KvMemoryArchive& KvMemoryArchive::WriteInt(int32_t value)
{
    // The size 4, then the value: WriteInt(-1) gives 04 00 00 00 FF FF FF FF.
    BYTE item[8];
    PutLE32(item, 4);
    PutLE32(item + 4, static_cast<uint32_t>(value));
    Write(item, sizeof(item));
    return *this;
}

KvMemoryArchive& KvMemoryArchive::WriteBool(bool value)
{
    // The size 1, then a single 00 or 01 byte.
    BYTE item[5];
    PutLE32(item, 1);
    item[4] = value ? 1 : 0;
    Write(item, sizeof(item));
    return *this;
}

KvMemoryArchive& KvMemoryArchive::WriteString(const CStringA& text)
{
    // Byte 0 is the marker 1 and bytes 1 to 4 take the length, so "abc" is written as 01 03 00 00
    // 00 61 62 63.
    BYTE head[5] = {1};
    PutLE32(head + 1, static_cast<uint32_t>(text.GetLength()));
    Write(head, sizeof(head));
    Write(text.GetString(), static_cast<DWORD>(text.GetLength()));
    return *this;
}

KvMemoryArchive& KvMemoryArchive::WriteWideString(const CStringW& text)
{
    BYTE head[5] = {1};
    // The stored length counts UTF-16 units, so twice as many bytes follow.
    PutLE32(head + 1, static_cast<uint32_t>(text.GetLength()));
    Write(head, sizeof(head));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    // Each unit is split low byte first, whatever the host's byte order.
    for (const char16_t unit : text.view()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    return *this;
}

KvMemoryArchive& KvMemoryArchive::WriteBytes(const void* bytes, DWORD n)
{
    Write(bytes, n);
    return *this;
}

// Reads the stored size and, when it fits `targetSize`, that many bytes
// into `value`'s low-order bytes (`filled` tells whether they were there).
// Returns false only when not even the size was there.
bool KvMemoryArchive::ReadSized(uint32_t& value, DWORD targetSize, bool* filled)
{
    // Cleared first so that every early return reports the target as not filled.
    if (filled)
        *filled = false;
    BYTE head[4];
    if (!Read(head, sizeof(head)))
        return false;
    // Read as signed, so a stored size above 0x7FFFFFFF counts as negative and nothing more is
    // read.
    const int32_t size = static_cast<int32_t>(GetLE32(head));
    if (size <= 0)
        return true;
    // When the bytes of a too-wide value are not all there, the position stays just after the
    // size.
    if (static_cast<DWORD>(size) > targetSize) {
        // Too wide for the target: step over it to stay in step.
        if (static_cast<DWORD>(size) <= GetRemaining())
            SetPosition(GetPosition() + static_cast<DWORD>(size));
        return true;
    }
    BYTE bytes[4];
    // Here 0 < size <= targetSize <= 4, so the value fits in bytes; a short buffer leaves the
    // value untouched.
    if (!Read(bytes, static_cast<DWORD>(size)))
        return true;
    // Only the low size bytes are replaced. With value 0xAABBCCDD and a stored size 2 holding 11
    // 22, the result is 0xAABB2211.
    for (int i = 0; i < size; ++i)
        value = (value & ~(0xFFu << (8 * i))) | uint32_t(bytes[i]) << (8 * i);
    if (filled)
        *filled = true;
    return true;
}

bool KvMemoryArchive::ReadIntValue(int32_t& target)
{
    // Starts from the target's current value, so a missing or short value keeps it.
    uint32_t value = static_cast<uint32_t>(target);
    // False only when not even the 4-byte size was there; ReadObject treats that as the end of the
    // data.
    const bool found = ReadSized(value, 4);
    target = static_cast<int32_t>(value);
    return found;
}

KvMemoryArchive& KvMemoryArchive::ReadValue(int32_t& target)
{
    ReadIntValue(target);
    return *this;
}

KvMemoryArchive& KvMemoryArchive::ReadValue(uint32_t& target)
{
    ReadSized(target, 4);
    return *this;
}

KvMemoryArchive& KvMemoryArchive::ReadValue(bool& target)
{
    // The flag is set only when one byte was actually read. A stored int (size 4) is wider than 1
    // and is skipped, leaving the flag as it was.
    uint32_t value = 0;
    bool filled = false;
    ReadSized(value, 1, &filled);
    if (filled)
        target = value != 0;
    return *this;
}

namespace {

// The marker and length of a stored text; false when the target must stay
// as it is. `unitSize` is 1 for narrow and 2 for wide text.
bool ReadTextHead(KvMemoryArchive& archive, DWORD unitSize, DWORD& length)
{
    // A wrong marker has already consumed its byte, and the length is not read.
    BYTE marker = 0;
    if (!archive.Read(&marker, 1) || marker != 1)
        return false;
    BYTE head[4];
    if (!archive.Read(head, sizeof(head)))
        return false;
    const int32_t stored = static_cast<int32_t>(GetLE32(head));
    // The product is taken in 64 bits so a huge stored count times 2 cannot wrap past the check; a
    // count of 0 (empty text) also returns false.
    if (stored <= 0 || uint64_t(stored) * unitSize > archive.GetRemaining())
        return false;
    length = static_cast<DWORD>(stored);
    return true;
}

}  // namespace

KvMemoryArchive& KvMemoryArchive::ReadString(CStringA& target)
{
    DWORD length = 0;
    if (!ReadTextHead(*this, 1, length))
        return *this;
    // The length was already checked against the bytes left, so this read has the bytes it needs.
    std::string text(length, '\0');
    Read(text.data(), length);
    // The text is cut at its first zero, but all length bytes have been consumed.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    target = CStringA(std::move(text));
    return *this;
}

KvMemoryArchive& KvMemoryArchive::ReadWideString(CStringW& target)
{
    DWORD length = 0;
    if (!ReadTextHead(*this, 2, length))
        return *this;
    // Decoded in place from the buffer; ReadTextHead ensured that length * 2 bytes remain.
    const BYTE* bytes = GetData() + GetPosition();
    std::u16string text;
    text.reserve(length);
    for (DWORD i = 0; i < length; ++i) {
        // Little-endian unit: bytes 41 00 give U+0041.
        const char16_t unit = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    // Moves past all stored units, even when the text was cut at a zero, so the next item is read
    // in step.
    SetPosition(GetPosition() + length * 2);
    target = CStringW(std::move(text));
    return *this;
}
