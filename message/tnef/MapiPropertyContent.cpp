/*
 * Holds one MAPI property value and moves it to and from TNEF bytes. Fixed-size types live in an
 * 8-byte array, and strings and binary values live in a reference-counted byte block. The type
 * must be set before reading, because it alone decides whether a fixed number of bytes or a count
 * and a length are read. StepOverValue walks the bytes for both Read and Skip, and Write mirrors
 * that layout with the same padding.
 */
#include "message/tnef/MapiPropertyContent.h"

#include <cstring>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/OleDate.h"
#include "message/tnef/TnefBytes.h"

namespace {

// Bytes of the fixed-size types in the stream (before padding); 0 for the
// counted types, -1 for a type that is not understood.
int FixedSizeOf(WORD type)
{
    switch (type) {
    case PT_I2:
    case PT_BOOLEAN:
        return 2;
    case PT_LONG:
    case PT_R4:
        return 4;
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_I8:
    case PT_SYSTIME:
        return 8;
    case PT_STRING8:
    case PT_UNICODE:
    case PT_BINARY:
        return 0;
    default:
        return -1;
    }
}

// Where the bytes of a value lie in its source.
struct ValueBytes {
    DWORD offset = 0;
    DWORD size = 0;
};

// Moves the source's position past a value of the type and says where its
// bytes are: a fixed value's (none when they are not all there) or a
// counted value's. A counted length beyond the bytes left and a type that
// is not understood raise.
ValueBytes StepOverValue(KvMemoryBuffer& in, WORD type)
{
    const int fixedSize = FixedSizeOf(type);
    if (fixedSize < 0)
        KV_THROW(Error::KvExceptionText,
                 StrFormat("Usuported MAPI property type. %x. Cannot deserialize this property.", type));
    if (fixedSize > 0) {
        // The offset is taken before skipping, so it points at the value's first byte.
        const ValueBytes value{in.GetPosition(), static_cast<DWORD>(fixedSize)};
        // When the fixed bytes are not all there, an empty ValueBytes is returned, and Read then
        // leaves the value zero.
        if (!Tnef::SkipBytes(in, value.size))
            return ValueBytes{};
        Tnef::SkipBytes(in, Tnef::PaddingOf(value.size));
        return value;
    }

    // Counted types are laid out as a value count, a byte length, the bytes and then padding.
    DWORD valueCount = 0;  // always one value; not used
    DWORD length = 0;
    Tnef::ReadField(in, valueCount);
    Tnef::ReadField(in, length);
    // Checked so that the offset and size returned never reach past the buffer.
    if (length > in.GetRemaining())
        KV_THROW(Error::KvExceptionText,
                 StrFormat("MAPI property value length %u exceeds the %u bytes left.", length, in.GetRemaining()));
    const ValueBytes value{in.GetPosition(), length};
    Tnef::SkipBytes(in, length);
    Tnef::SkipBytes(in, Tnef::PaddingOf(length));
    return value;
}

}  // namespace

CMapiPropertyContent::CMapiPropertyContent(const CStringW& text) { SetUnicode(text); }

CMapiPropertyContent::CMapiPropertyContent(LONG value) : m_type(PT_LONG) { SetValue(value); }

CMapiPropertyContent::CMapiPropertyContent(DWORD value) : m_type(PT_LONG) { SetValue(value); }

CMapiPropertyContent::CMapiPropertyContent(double oleDate, int status) : m_type(PT_SYSTIME)
{
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    FILETIME fileTime{};
    // If the status is not 0 or any conversion step fails, SetValue is never called and the value
    // stays at its zero initialiser.
    if (status == 0 && OleDate::ToSystemTime(oleDate, local) && OleDate::LocalToUtc(local, utc) &&
        OleDate::ToFileTime(utc, fileTime))
        SetValue(fileTime);
}

// Stored as a WORD, so the value takes the 2 bytes that FixedSizeOf gives PT_BOOLEAN.
CMapiPropertyContent::CMapiPropertyContent(bool value) : m_type(PT_BOOLEAN) { SetValue(WORD(value ? 1 : 0)); }

CMapiPropertyContent::~CMapiPropertyContent() = default;

template <class T>
void CMapiPropertyContent::SetValue(const T& value)
{
    // The whole array is zeroed before the copy. A 4-byte LONG of 5 therefore leaves bytes 4 to 7
    // at 0, and GetI8 then reads 5.
    static_assert(sizeof(T) <= sizeof(m_value));
    std::memset(m_value, 0, sizeof(m_value));
    std::memcpy(m_value, &value, sizeof(T));
}

LONG CMapiPropertyContent::GetLong() const
{
    // Reads the first four bytes. For a 2-byte type the upper two are 0 after SetValue or Read, so
    // the result is the 2-byte value taken as unsigned.
    LONG value;
    std::memcpy(&value, m_value, sizeof(value));
    return value;
}

LONGLONG CMapiPropertyContent::GetI8() const
{
    LONGLONG value;
    std::memcpy(&value, m_value, sizeof(value));
    return value;
}

void CMapiPropertyContent::SetUnicode(const CStringW& text)
{
    m_type = PT_UNICODE;
    // The size includes the terminator: "abc" gives (3 + 1) * 2 = 8 bytes.
    const DWORD size = static_cast<DWORD>(text.GetLength() + 1) * 2;
    m_bytes = new KvTnefRawData(reinterpret_cast<const BYTE*>(text.GetString()), size);
}

void CMapiPropertyContent::SetLong(LONG value)
{
    m_type = PT_LONG;
    SetValue(value);
}

void CMapiPropertyContent::SetBinary(CRefCountPtr<KvTnefRawData> bytes) { m_bytes = std::move(bytes); }

CStringW CMapiPropertyContent::GetUnicode() const
{
    return m_bytes ? Tnef::ReadUtf16(m_bytes->GetData(), m_bytes->GetSize()) : CStringW();
}

void CMapiPropertyContent::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    // Both parts are reset, so a short or failed read keeps nothing from an earlier value.
    std::memset(m_value, 0, sizeof(m_value));
    m_bytes = nullptr;
    const ValueBytes value = StepOverValue(*source, m_type);
    // An empty value gives a null pointer, and nothing is dereferenced for it.
    const BYTE* bytes = value.size ? source->GetData() + value.offset : nullptr;
    // Counted types always get a byte block, possibly of size 0. Fixed types copy only when all
    // their bytes were present.
    if (FixedSizeOf(m_type) == 0)
        m_bytes = new KvTnefRawData(bytes, value.size);
    else if (value.size)
        std::memcpy(m_value, bytes, value.size);
}

void CMapiPropertyContent::Skip(const CRefCountPtr<KvMemoryBuffer>& source, WORD type) { StepOverValue(*source, type); }

void CMapiPropertyContent::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    KvMemoryBuffer& out = *target;
    const int fixedSize = FixedSizeOf(m_type);
    if (fixedSize < 0)
        KV_THROW(Error::KvExceptionText,
                 StrFormat("Usuported MAPI property type. %x. Cannot serialize this property.", m_type));
    if (fixedSize > 0) {
        Tnef::WriteBytes(out, m_value, static_cast<DWORD>(fixedSize));
        Tnef::WritePadding(out, static_cast<DWORD>(fixedSize));
        return;
    }
    // The count is always written as 1. A content without a byte block writes length 0 followed
    // only by padding.
    const DWORD valueCount = 1;
    const DWORD length = GetByteCount();
    Tnef::WriteField(out, valueCount);
    Tnef::WriteField(out, length);
    if (length)
        Tnef::WriteBytes(out, m_bytes->GetData(), length);
    Tnef::WritePadding(out, length);
}
