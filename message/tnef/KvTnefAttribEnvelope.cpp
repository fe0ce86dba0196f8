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
    if (present < length)
        return false;
    return Tnef::ReadField(in, m_checksum);
}

void KvTnefAttribEnvelope::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    KvMemoryBuffer& out = *target;
    const DWORD size = m_data ? m_data->GetSize() : 0;
    Tnef::WriteField(out, m_level);
    Tnef::WriteField(out, m_id);
    Tnef::WriteField(out, size);
    if (size)
        Tnef::WriteBytes(out, m_data->GetData(), size);
    Tnef::WriteField(out, ComputeChecksum());
}

WORD KvTnefAttribEnvelope::ComputeChecksum() const
{
    if (!m_data)
        return 0;
    DWORD sum = 0;
    const BYTE* bytes = m_data->GetData();
    for (DWORD i = 0, n = m_data->GetSize(); i < n; ++i)
        sum += bytes[i];
    return static_cast<WORD>(sum);
}

void KvTnefAttribEnvelope::SetRawData(CRefCountPtr<KvTnefRawData> data)
{
    m_data = std::move(data);
    m_checksum = ComputeChecksum();
}
