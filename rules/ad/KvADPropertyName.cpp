/*
 * Holds one attribute name with its kind and label, and writes and reads them in the same order.
 */
#include "rules/ad/KvADPropertyName.h"

namespace AD {

KvADPropertyName::KvADPropertyName() = default;

KvADPropertyName::KvADPropertyName(const CStringA& attributeName, int kind, const CStringA& label)
    : m_attributeName(attributeName), m_kind(kind), m_label(label)
{
}

KvADPropertyName::~KvADPropertyName() = default;

void KvADPropertyName::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteString(m_label).WriteString(m_attributeName).WriteInt(m_kind);
}

void KvADPropertyName::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    // Read into a 32-bit value to match Save's WriteInt, then stored in the int field.
    int32_t kind = m_kind;
    archive.ReadValue(version).ReadString(m_label).ReadString(m_attributeName).ReadValue(kind);
    m_kind = kind;
}

}  // namespace AD
