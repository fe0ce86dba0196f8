// One TNEF attribute record: level, id, data and checksum.
#pragma once

#include <functional>

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/KvTnefRawData.h"
#include "platform/win32/WinTypes.h"

class KvTnefAttribEnvelope {
public:
    KvTnefAttribEnvelope() = default;
    KvTnefAttribEnvelope(BYTE level, DWORD id) : m_level(level), m_id(id) {}
    virtual ~KvTnefAttribEnvelope();

    // Reads the record at the source's position. True only when the whole
    // record was there. A record cut short keeps the fields that were there
    // and, of its data, only the bytes that were there: a declared length is
    // never allocated beyond the input.
    bool Read(const CRefCountPtr<KvMemoryBuffer>& source);

    // Appends the record with the data's size as its length and a checksum
    // computed from the data now, so a wrong checksum read leaves corrected.
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;
    // Appends a record of the envelope's level and id whose data
    // `writeData` writes straight into the target in place of the
    // envelope's own, so that large data is not first made as a copy of its
    // own; the length and checksum are those of what it wrote.
    using DataWriter = std::function<void(const CRefCountPtr<KvMemoryBuffer>& target)>;
    void WriteWithData(const CRefCountPtr<KvMemoryBuffer>& target, const DataWriter& writeData) const;

    // Sum of the data bytes modulo 65536.
    WORD ComputeChecksum() const;

    // Replaces the data and stores its checksum.
    void SetRawData(CRefCountPtr<KvTnefRawData> data);
    CRefCountPtr<KvTnefRawData> GetRawData() const { return m_data; }

    BYTE GetLevel() const { return m_level; }
    DWORD GetId() const { return m_id; }
    // The checksum as read or set (never compared with the data).
    WORD GetChecksum() const { return m_checksum; }

private:
    void Clear();

    BYTE m_level = 0;
    DWORD m_id = 0;
    CRefCountPtr<KvTnefRawData> m_data;
    WORD m_checksum = 0;
};
