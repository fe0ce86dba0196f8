// The MAPI property list carried by attMAPIProps and attAttachment: the
// properties in stream order, duplicates kept.
//
// A list read from an attribute keeps the attribute's bytes and nothing per
// property: a property becomes an object only when it is asked for (the
// rewriter asks for a handful), and the others are written back from the
// bytes. So a list of millions of small properties costs its bytes, not an
// object or two for each.
#pragma once

#include <map>
#include <vector>

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/KvTnefRawData.h"
#include "message/tnef/MapiPropertyValue.h"
#include "platform/win32/CStringT.h"

class KvTnefAttribMapiProps {
public:
    KvTnefAttribMapiProps() = default;
    // Parses the attribute data. A property that cannot be read raises
    // Error::KvExceptionText; nothing of the list survives.
    explicit KvTnefAttribMapiProps(const CRefCountPtr<KvTnefRawData>& data);
    virtual ~KvTnefAttribMapiProps();

    // The count, then every property with zero padding.
    CRefCountPtr<KvTnefRawData> ToRawData() const;
    // The same bytes, written into the target at its position.
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;

    // The first property with the id, whatever its type; null when absent.
    // The same object every time: a change to it is written back.
    CRefCountPtr<CMapiPropertyValue> Find(WORD id) const;
    void Add(CRefCountPtr<CMapiPropertyValue> property);

    // The first property with the id when it is PT_UNICODE: its text up to
    // the first zero character. False, text untouched, otherwise.
    bool GetStringProperty(WORD id, CStringW& text) const;
    // The first property with the id when it is PT_LONG.
    bool GetLongProperty(WORD id, DWORD& value) const;

    // The properties read, then those added.
    size_t GetCount() const { return m_readCount + m_added.size(); }
    // The property at a place of GetCount(), as Find gives it.
    CRefCountPtr<CMapiPropertyValue> GetProperty(size_t index) const;

private:
    // The read property that starts at the offset of the source, made once.
    CRefCountPtr<CMapiPropertyValue> PropertyAt(DWORD offset) const;
    // Calls stop(offset, tag) for the read properties in stream order, with
    // the source's position past the property, until it returns true.
    template <class Stop>
    void Walk(Stop stop) const;

    // The attribute data; the read properties lie one after the other from
    // its fifth byte.
    CRefCountPtr<KvMemoryBuffer> m_source;
    DWORD m_readCount = 0;
    // The read properties handed out, by their offset in the source.
    mutable std::map<DWORD, CRefCountPtr<CMapiPropertyValue>> m_handedOut;
    std::vector<CRefCountPtr<CMapiPropertyValue>> m_added;
};
