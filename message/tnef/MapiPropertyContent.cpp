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

}  // namespace

CMapiPropertyContent::CMapiPropertyContent(const CStringW& text) { SetUnicode(text); }

CMapiPropertyContent::CMapiPropertyContent(LONG value) : m_type(PT_LONG) { SetValue(value); }

CMapiPropertyContent::CMapiPropertyContent(DWORD value) : m_type(PT_LONG) { SetValue(value); }

CMapiPropertyContent::CMapiPropertyContent(double oleDate, int status) : m_type(PT_SYSTIME)
{
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    FILETIME fileTime{};
    if (status == 0 && OleDate::ToSystemTime(oleDate, local) && OleDate::LocalToUtc(local, utc) &&
        OleDate::ToFileTime(utc, fileTime))
        SetValue(fileTime);
}

CMapiPropertyContent::CMapiPropertyContent(bool value) : m_type(PT_BOOLEAN) { SetValue(WORD(value ? 1 : 0)); }

CMapiPropertyContent::~CMapiPropertyContent() = default;

template <class T>
void CMapiPropertyContent::SetValue(const T& value)
{
    static_assert(sizeof(T) <= sizeof(m_value));
    std::memset(m_value, 0, sizeof(m_value));
    std::memcpy(m_value, &value, sizeof(T));
}

LONG CMapiPropertyContent::GetLong() const
{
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
    KvMemoryBuffer& in = *source;
    std::memset(m_value, 0, sizeof(m_value));
    m_bytes = nullptr;

    const int fixedSize = FixedSizeOf(m_type);
    if (fixedSize < 0)
        KV_THROW(Error::KvExceptionText,
                 StrFormat("Usuported MAPI property type. %x. Cannot deserialize this property.", m_type));
    if (fixedSize > 0) {
        if (in.Read(m_value, static_cast<DWORD>(fixedSize)))
            Tnef::SkipBytes(in, Tnef::PaddingOf(static_cast<DWORD>(fixedSize)));
        return;
    }

    DWORD valueCount = 0;  // always one value; not used
    DWORD length = 0;
    Tnef::ReadField(in, valueCount);
    Tnef::ReadField(in, length);
    if (length > in.GetRemaining())
        KV_THROW(Error::KvExceptionText,
                 StrFormat("MAPI property value length %u exceeds the %u bytes left.", length, in.GetRemaining()));
    m_bytes = new KvTnefRawData(in.GetData() + in.GetPosition(), length);
    Tnef::SkipBytes(in, length);
    Tnef::SkipBytes(in, Tnef::PaddingOf(length));
}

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
    const DWORD valueCount = 1;
    const DWORD length = GetByteCount();
    Tnef::WriteField(out, valueCount);
    Tnef::WriteField(out, length);
    if (length)
        Tnef::WriteBytes(out, m_bytes->GetData(), length);
    Tnef::WritePadding(out, length);
}
