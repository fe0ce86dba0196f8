// The tag of a MAPI property: value type, id and, for a named property, its
// property set and id or name.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/MapiNamedPropertySpec.h"
#include "platform/win32/CStringT.h"

class CMapiPropertyTag {
public:
    CMapiPropertyTag() = default;
    CMapiPropertyTag(WORD type, WORD id) : m_type(type), m_id(id) {}
    // From a 32-bit MAPI tag: the type in the low word, the id in the high.
    explicit CMapiPropertyTag(DWORD tag);
    virtual ~CMapiPropertyTag();

    // Type and id (each only when its bytes remain), then the property set
    // and id or name of a named property. Returns true; a name longer than
    // the data raises.
    bool Read(const CRefCountPtr<KvMemoryBuffer>& source);
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;
    // Text for error messages.
    CStringA GetText() const;

    WORD GetType() const { return m_type; }
    WORD GetId() const { return m_id; }
    bool IsNamed() const;
    const CMapiNamedPropertySpec& GetNamedSpec() const { return m_spec; }
    CMapiNamedPropertySpec& GetNamedSpec() { return m_spec; }

private:
    WORD m_type = 0;
    WORD m_id = 0;
    CMapiNamedPropertySpec m_spec;
};
