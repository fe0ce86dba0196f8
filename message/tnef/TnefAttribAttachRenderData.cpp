/*
 * Serialises the attachment rendering record as five little-endian fields in declaration order, 14
 * bytes in all, into a new raw-data object.
 */
#include "message/tnef/TnefAttribAttachRenderData.h"

#include "message/tnef/TnefBytes.h"

CTnefAttribAttachRenderData::~CTnefAttribAttachRenderData() = default;

CRefCountPtr<KvTnefRawData> CTnefAttribAttachRenderData::ToRawData() const
{
    KvMemoryBuffer bytes;
    Tnef::WriteField(bytes, m_attachType);
    Tnef::WriteField(bytes, m_position);
    Tnef::WriteField(bytes, m_width);
    Tnef::WriteField(bytes, m_height);
    Tnef::WriteField(bytes, m_flags);
    return new KvTnefRawData(bytes.GetData(), bytes.GetSize());
}
