/*
 * Turns a string attribute into its TNEF data, taking the string's length as the byte count.
 */
#include "message/tnef/KvTnefAttribString.h"

KvTnefAttribString::~KvTnefAttribString() = default;

CRefCountPtr<KvTnefRawData> KvTnefAttribString::ToRawData() const
{
    return new KvTnefRawData(reinterpret_cast<const BYTE*>(m_text.GetString()), static_cast<DWORD>(m_text.GetLength()));
}
