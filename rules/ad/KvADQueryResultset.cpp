/*
 * Holds one directory record as a map from attribute name to typed value, with names compared
 * ignoring case and each public method taking the lock for its whole run. Save writes a version
 * and a count, then each name with its typed value. Load clears the map and reads that form back
 * through ReadADValue and SetValue, stopping at the first value it cannot read.
 */
#include "rules/ad/KvADQueryResultset.h"

namespace AD {

KvADQueryResultset::KvADQueryResultset() = default;
KvADQueryResultset::~KvADQueryResultset() = default;

bool KvADQueryResultset::IsEmpty() const
{
    CCriticalSectionLock lock(m_lock);
    return m_attributes.empty();
}

int KvADQueryResultset::GetCount() const
{
    CCriticalSectionLock lock(m_lock);
    return static_cast<int>(m_attributes.size());
}

std::vector<CStringA> KvADQueryResultset::GetAttributeNames() const
{
    CCriticalSectionLock lock(m_lock);
    std::vector<CStringA> names;
    for (const auto& entry : m_attributes)
        names.push_back(entry.first);
    return names;
}

KvADValuePtr KvADQueryResultset::GetValue(const CStringA& name) const
{
    CCriticalSectionLock lock(m_lock);
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? KvADValuePtr() : it->second;
}

CRefCountPtr<KvADValueString> KvADQueryResultset::GetStringValue(const CStringA& name) const
{
    const KvADValuePtr value = GetValue(name);
    if (!value || value->GetValueType() != ADValueString)
        return nullptr;
    // The type check above is what makes this downcast sound; the result shares the stored value
    // rather than copying it.
    return CRefCountPtr<KvADValueString>(static_cast<KvADValueString*>(value.Get()));
}

void KvADQueryResultset::SetValue(const CStringA& name, const KvADValuePtr& value)
{
    // Ignoring null keeps GetValue's null result meaning only that the name is absent.
    if (!value)
        return;
    CCriticalSectionLock lock(m_lock);
    // Keep the map's key when the name is there in another case, so one
    // attribute never has two spellings.
    const auto it = m_attributes.find(name);
    if (it != m_attributes.end())
        it->second = value;
    else
        m_attributes.emplace(name, value);
}

void KvADQueryResultset::Save(KvMemoryArchive& archive) const
{
    CCriticalSectionLock lock(m_lock);
    // Load reads this version back but does not check it.
    archive.WriteInt(1).WriteInt(static_cast<int32_t>(m_attributes.size()));
    for (const auto& [name, value] : m_attributes) {
        archive.WriteString(name);
        archive.WriteObject(value);
    }
}

void KvADQueryResultset::Load(KvMemoryArchive& archive)
{
    CCriticalSectionLock lock(m_lock);
    m_attributes.clear();
    int32_t version = 0;
    int32_t count = 0;
    archive.ReadValue(version).ReadValue(count);
    // The IsAtEnd test keeps a stored count larger than the data from reading past it; entries
    // read before a failing one stay in the set.
    for (int32_t i = 0; i < count && !archive.IsAtEnd(); ++i) {
        CStringA name;
        archive.ReadString(name);
        const KvADValuePtr value = ReadADValue(archive);
        if (!value)
            break;
        // Going through SetValue means a name stored twice in different case keeps only the later
        // value.
        SetValue(name, value);
    }
}

}  // namespace AD
