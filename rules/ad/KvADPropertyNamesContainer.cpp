/*
 * Keeps attribute names under one lock and builds from them, on demand, the wide pointer array a
 * directory call takes. Add drops that array so the next request rebuilds it.
 */
#include "rules/ad/KvADPropertyNamesContainer.h"

#include "platform/win32/CodePage.h"

namespace AD {

KvADPropertyNamesContainer::KvADPropertyNamesContainer() = default;
KvADPropertyNamesContainer::~KvADPropertyNamesContainer() = default;

void KvADPropertyNamesContainer::Add(const KvADPropertyName& name)
{
    CCriticalSectionLock lock(m_lock);
    m_names.insert(name);
    // Cleared even when the name was already present, which only costs a rebuild.
    m_attributeArray.clear();
    m_wideNames.clear();
}

void KvADPropertyNamesContainer::GetAttributeArray(LPCWSTR*& names, DWORD& count)
{
    CCriticalSectionLock lock(m_lock);
    if (m_attributeArray.empty() && !m_names.empty()) {
        // All wide texts are in place before any pointer is taken, and the reserve keeps the
        // vector from moving them; a move would invalidate earlier c_str pointers.
        m_wideNames.reserve(m_names.size());
        for (const KvADPropertyName& name : m_names)
            m_wideNames.push_back(Platform::ToWide(name.GetAttributeName().view()));
        for (const std::u16string& wide : m_wideNames)
            m_attributeArray.push_back(wide.c_str());
    }
    names = m_attributeArray.data();
    count = static_cast<DWORD>(m_attributeArray.size());
}

void KvADPropertyNamesContainer::GetPropertyNames(std::vector<KvADPropertyName>& names) const
{
    CCriticalSectionLock lock(m_lock);
    names.assign(m_names.begin(), m_names.end());
}

}  // namespace AD
