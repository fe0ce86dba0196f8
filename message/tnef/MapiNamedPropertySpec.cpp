/*
 * Reads and writes what identifies a named MAPI property: GUID, kind, then either a DWORD id or a
 * length-prefixed UTF-16 name padded to four bytes.
 */
#include "message/tnef/MapiNamedPropertySpec.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/TnefBytes.h"

CMapiNamedPropertySpec::~CMapiNamedPropertySpec() = default;

void CMapiNamedPropertySpec::Clear()
{
    m_guid = GUID_NULL;
    m_kind = 0;
    m_id = 0;
    m_name.Empty();
}

void CMapiNamedPropertySpec::SetId(const GUID& guid, DWORD id)
{
    // Clearing first drops any name left by an earlier SetName, so only the id fields describe the
    // spec.
    Clear();
    m_guid = guid;
    m_kind = MNID_ID;
    m_id = id;
}

void CMapiNamedPropertySpec::SetName(const GUID& guid, const CStringW& name)
{
    Clear();
    m_guid = guid;
    m_kind = MNID_STRING;
    m_name = name;
}

bool CMapiNamedPropertySpec::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    // Cleared first so that fields the buffer cannot supply keep their cleared values.
    Clear();
    KvMemoryBuffer& in = *source;
    Tnef::ReadField(in, m_guid);
    Tnef::ReadField(in, m_kind);
    // Every kind other than MNID_ID is read as a name, so an unknown kind still consumes a length
    // and that many name bytes.
    if (m_kind == MNID_ID) {
        Tnef::ReadField(in, m_id);
        return true;
    }
    DWORD length = 0;
    Tnef::ReadField(in, length);
    // Checked against the bytes left so that the name read below stays inside the buffer.
    if (length > in.GetRemaining())
        KV_THROW(Error::KvExceptionText,
                 StrFormat("Named property name length %u exceeds the %u bytes left.", length, in.GetRemaining()));
    // The name ends at its first zero character or with its bytes.
    m_name = Tnef::ReadUtf16(in.GetData() + in.GetPosition(), length);
    Tnef::SkipBytes(in, length);
    Tnef::SkipBytes(in, Tnef::PaddingOf(length));
    return true;
}

void CMapiNamedPropertySpec::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    KvMemoryBuffer& out = *target;
    Tnef::WriteField(out, m_guid);
    Tnef::WriteField(out, m_kind);
    if (m_kind == MNID_ID) {
        Tnef::WriteField(out, m_id);
        return;
    }
    // The length counts the terminator in bytes: a 3-character name gives (3 + 1) * 2 = 8, and the
    // string's own terminating zero supplies the last two.
    const DWORD length = static_cast<DWORD>(m_name.GetLength() + 1) * 2;
    Tnef::WriteField(out, length);
    Tnef::WriteBytes(out, m_name.GetString(), length);
    Tnef::WritePadding(out, length);
}

CStringA CMapiNamedPropertySpec::GetText() const
{
    const CStringA guid(Platform::GuidToString(m_guid).c_str());
    switch (m_kind) {
    case MNID_ID:
        return StrFormat("Named property ID: %x, GUID: %s", m_id, guid);
    case MNID_STRING:
        return StrFormat("Named property Name: %S, GUID: %s", m_name, guid);
    // Reached for any kind Read took from the stream other than the two known ones.
    default:
        return "Named property of unknown type.";
    }
}
