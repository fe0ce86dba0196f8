/*
 * Reads and writes a property tag as a WORD type and then a WORD id, followed by the
 * named-property spec only when the id is 0x8000 or above.
 */
#include "message/tnef/MapiPropertyTag.h"

#include "base/StrFormat.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/TnefBytes.h"

CMapiPropertyTag::CMapiPropertyTag(DWORD tag) : m_type(PROP_TYPE(tag)), m_id(PROP_ID(tag)) {}

CMapiPropertyTag::~CMapiPropertyTag() = default;

bool CMapiPropertyTag::IsNamed() const { return m_id >= MAPI_NAMED_PROPERTY_FIRST_ID; }

bool CMapiPropertyTag::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    m_type = 0;
    m_id = 0;
    Tnef::ReadField(*source, m_type);
    Tnef::ReadField(*source, m_id);
    // The spec is reset before the id test, so a plain tag read after a named one keeps no old
    // property set or name.
    m_spec = CMapiNamedPropertySpec();
    if (IsNamed())
        m_spec.Read(source);
    return true;
}

void CMapiPropertyTag::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    Tnef::WriteField(*target, m_type);
    Tnef::WriteField(*target, m_id);
    if (IsNamed())
        m_spec.Write(target);
}

CStringA CMapiPropertyTag::GetText() const
{
    if (IsNamed())
        return StrFormat("%s. Type: %x", m_spec.GetText(), m_type);
    return StrFormat("Simple property: %x Type: %x", m_id, m_type);
}
