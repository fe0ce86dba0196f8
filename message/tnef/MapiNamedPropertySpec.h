// What identifies a named MAPI property: its property set, and a numeric id
// or a name.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/Guid.h"

class CMapiNamedPropertySpec {
public:
    CMapiNamedPropertySpec() = default;
    virtual ~CMapiNamedPropertySpec();

    // Reads GUID, kind and the id (kind 0) or the name (other kinds). Missing
    // fields stay cleared. A name longer than the bytes left raises
    // Error::KvExceptionText. Returns true.
    bool Read(const CRefCountPtr<KvMemoryBuffer>& source);
    // Writes the name as UTF-16LE with one terminator, padded to 4 bytes.
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;
    // Text for error messages.
    CStringA GetText() const;

    const GUID& GetGuid() const { return m_guid; }
    DWORD GetKind() const { return m_kind; }
    DWORD GetId() const { return m_id; }
    const CStringW& GetName() const { return m_name; }
    void SetId(const GUID& guid, DWORD id);
    void SetName(const GUID& guid, const CStringW& name);

private:
    void Clear();

    GUID m_guid = GUID_NULL;
    DWORD m_kind = 0;
    DWORD m_id = 0;
    CStringW m_name;
};
