/*
 * Reads and writes one TNEF attribute record: a level byte, an id, a length, the data and a
 * checksum. Read takes the record at the buffer's position and moves past it, while Write and
 * WriteWithData append a record whose length and checksum come from the bytes actually written.
 */
#include "message/tnef/KvTnefAttribEnvelope.h"

#include <algorithm>

#include "message/tnef/TnefBytes.h"

KvTnefAttribEnvelope::~KvTnefAttribEnvelope() = default;

void KvTnefAttribEnvelope::Clear()
{
    m_level = 0;
    m_id = 0;
    m_data = nullptr;
    m_checksum = 0;
}

bool KvTnefAttribEnvelope::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    // Clearing first means a failed read never leaves fields of an earlier record behind.
    Clear();
    if (!source)
        return false;
    KvMemoryBuffer& in = *source;
    DWORD length = 0;
    if (!Tnef::ReadField(in, m_level) || !Tnef::ReadField(in, m_id) || !Tnef::ReadField(in, length))
        return false;

    // The length comes from the message: take no more than the input holds.
    const DWORD present = std::min(length, in.GetRemaining());
    m_data = new KvTnefRawData(in.GetData() + in.GetPosition(), present);
    Tnef::SkipBytes(in, present);
    // A record cut short keeps the partial data, with the buffer at its end.
    if (present < length)
        return false;
    return Tnef::ReadField(in, m_checksum);
}

void KvTnefAttribEnvelope::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    WriteWithData(target, [this](const CRefCountPtr<KvMemoryBuffer>& out) {
        if (m_data && m_data->GetSize())
            Tnef::WriteBytes(*out, m_data->GetData(), m_data->GetSize());
    });
}

void KvTnefAttribEnvelope::WriteWithData(const CRefCountPtr<KvMemoryBuffer>& target, const DataWriter& writeData) const
{
    KvMemoryBuffer& out = *target;
    Tnef::WriteField(out, m_level);
    Tnef::WriteField(out, m_id);
    // A zero stands in the length's place until the data has been written and its size is known.
    const DWORD lengthAt = out.GetPosition();
    Tnef::WriteField(out, DWORD(0));
    const DWORD start = out.GetPosition();
    writeData(target);
    const DWORD end = out.GetPosition();
    // Goes back to patch the length, then returns to the end so that the checksum follows the
    // data.
    out.SetPosition(lengthAt);
    Tnef::WriteField(out, end - start);
    out.SetPosition(end);
    // The checksum covers only the bytes between start and end; for data bytes 0x01 and 0xFF it is
    // 0x0100.
    Tnef::WriteField(out, Tnef::Checksum(out.GetData() + start, end - start));
}

WORD KvTnefAttribEnvelope::ComputeChecksum() const
{
    return m_data ? Tnef::Checksum(m_data->GetData(), m_data->GetSize()) : 0;
}

void KvTnefAttribEnvelope::SetRawData(CRefCountPtr<KvTnefRawData> data)
{
    m_data = std::move(data);
    // Setting null data stores checksum 0.
    m_checksum = ComputeChecksum();
}
