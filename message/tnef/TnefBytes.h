// Little-endian fields of the TNEF and MAPI byte formats, read from and
// written to a KvMemoryBuffer.
#pragma once

#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "platform/win32/CStringT.h"

static_assert(std::endian::native == std::endian::little,
              "the TNEF fields are copied as they lie in memory");

namespace Tnef {

// Takes the field only when all its bytes remain; otherwise the field keeps
// its value and the position does not move.
template <class T>
bool ReadField(KvMemoryBuffer& source, T& field)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return source.Read(&field, sizeof(T));
}

// Appends raw bytes; a buffer that cannot grow is out of memory.
inline void WriteBytes(KvMemoryBuffer& target, const void* bytes, DWORD n)
{
    if (!target.Write(bytes, n))
        throw std::bad_alloc();
}

template <class T>
void WriteField(KvMemoryBuffer& target, const T& field)
{
    static_assert(std::is_trivially_copyable_v<T>);
    WriteBytes(target, &field, sizeof(T));
}

// Skips n bytes when they remain; false, position unchanged, otherwise.
inline bool SkipBytes(KvMemoryBuffer& source, DWORD n)
{
    if (n > source.GetRemaining())
        return false;
    source.SetPosition(source.GetPosition() + n);
    return true;
}

// Zero bytes that pad n up to the next multiple of 4.
constexpr DWORD PaddingOf(DWORD n) { return (4 - (n & 3)) & 3; }

inline void WritePadding(KvMemoryBuffer& target, DWORD n)
{
    static constexpr BYTE zeros[4] = {};
    WriteBytes(target, zeros, PaddingOf(n));
}

// The checksum of a record's data: the sum of its bytes modulo 65536.
inline WORD Checksum(const BYTE* bytes, DWORD n)
{
    DWORD sum = 0;
    for (DWORD i = 0; i < n; ++i)
        sum += bytes[i];
    return static_cast<WORD>(sum);
}

// UTF-16LE text of n bytes, up to its first zero character (an odd last
// byte is no character).
inline CStringW ReadUtf16(const BYTE* bytes, DWORD n)
{
    CStringW text;
    for (DWORD i = 0; i + 1 < n; i += 2) {
        char16_t unit;
        std::memcpy(&unit, bytes + i, 2);
        if (unit == 0)
            break;
        text.AppendChar(unit);
    }
    return text;
}

}  // namespace Tnef
