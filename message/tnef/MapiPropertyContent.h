// The typed value of one MAPI property. Only single-valued types of fixed
// size and the string and binary types are understood; any other type cannot
// be read.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/KvTnefRawData.h"
#include "platform/win32/CStringT.h"

class CMapiPropertyContent : public CRefCountedT<FreeThreadedModel> {
public:
    // Type 0, empty.
    CMapiPropertyContent() = default;
    // PT_UNICODE (as SetUnicode).
    explicit CMapiPropertyContent(const CStringW& text);
    // PT_LONG.
    explicit CMapiPropertyContent(LONG value);
    explicit CMapiPropertyContent(DWORD value);
    // PT_SYSTIME from an OLE automation date in local time (status 0 means
    // valid), stored as the UTC FILETIME that MAPI expects; 0 when invalid.
    CMapiPropertyContent(double oleDate, int status);
    // PT_BOOLEAN, 1 or 0.
    explicit CMapiPropertyContent(bool value);
    ~CMapiPropertyContent() override;

    // Reads the value by the content's own type (set first). A string or
    // binary length beyond the bytes left and a type that is not understood
    // raise Error::KvExceptionText; other missing fields stay 0.
    void Read(const CRefCountPtr<KvMemoryBuffer>& source);
    // Moves past a value of the type as Read does, taking none of its
    // bytes; raises as Read.
    static void Skip(const CRefCountPtr<KvMemoryBuffer>& source, WORD type);
    // Writes the value by type: strings and binary values as count 1,
    // length, bytes and zero padding to 4 bytes.
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;

    // Type PT_UNICODE: the characters and one zero character.
    void SetUnicode(const CStringW& text);
    // Type PT_LONG with the value.
    void SetLong(LONG value);
    // Keeps the bytes as the value; the type does not change.
    void SetBinary(CRefCountPtr<KvTnefRawData> bytes);

    WORD GetType() const { return m_type; }
    void SetType(WORD type) { m_type = type; }

    // The fixed-size value (its low bytes for the shorter types).
    LONG GetLong() const;
    LONGLONG GetI8() const;
    const BYTE* GetValueBytes() const { return m_value; }

    // String and binary values: the bytes as stored (terminator included).
    CRefCountPtr<KvTnefRawData> GetBytes() const { return m_bytes; }
    DWORD GetByteCount() const { return m_bytes ? m_bytes->GetSize() : 0; }
    // A PT_UNICODE value's text up to its first zero character.
    CStringW GetUnicode() const;

private:
    template <class T>
    void SetValue(const T& value);

    WORD m_type = 0;
    BYTE m_value[8] = {};
    CRefCountPtr<KvTnefRawData> m_bytes;
};
