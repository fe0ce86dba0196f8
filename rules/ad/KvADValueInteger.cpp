/*
 * Keeps a multi-valued integer attribute as 32-bit values. Each is saved as one int after the
 * version and count, read back through ReadValueBody, and shown in decimal.
 */
#include "rules/ad/KvADValueInteger.h"

#include "platform/win32/Format.h"

namespace AD {

KvADValueInteger::KvADValueInteger() = default;
KvADValueInteger::~KvADValueInteger() = default;

void KvADValueInteger::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteInt(static_cast<int32_t>(m_elements.size()));
    for (const int32_t element : m_elements)
        archive.WriteInt(element);
}

void KvADValueInteger::Load(KvMemoryArchive& archive)
{
    m_elements.clear();
    ReadValueBody(archive, [&] {
        int32_t element = 0;
        // A short tail returns false, which ends the body and marks the archive failed.
        if (!ReadIntItem(archive, element))
            return false;
        m_elements.push_back(element);
        return true;
    });
}

CStringW KvADValueInteger::ToString() const
{
    CStringW text;
    for (const int32_t element : m_elements)
        AppendElementText(text, CStringW(Platform::FormatString<char16_t>(u"%d", element)));
    return text;
}

}  // namespace AD
