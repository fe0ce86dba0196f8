/*
 * Keeps configuration fields as ordered name/value pairs, matched case-insensitively. They are
 * seeded with send-using pickup and the pickup folder. Every Fields collection from one
 * configuration wraps the same store. A value applied by one collection's Update is seen by later
 * get_Fields calls, while puts not yet applied stay within their own collection.
 */
#include "platform/cdo/CCdoConfiguration.h"

#include <mutex>
#include <vector>

#include "platform/cdo/CCdoFields.h"
#include "platform/cdo/PickupFile.h"

namespace Cdo {

class ConfigurationStore : public FieldStore {
public:
    ConfigurationStore()
    {
        m_values.emplace_back(cdoSendUsingMethod, CComVariant(static_cast<LONG>(cdoSendUsingPickup)));
        m_values.emplace_back(cdoSMTPServerPickupDirectory, CComVariant(Platform::GetPickupFolder().c_str()));
    }

    std::vector<std::u16string> Names() const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::u16string> names;
        for (const auto& entry : m_values)
            names.push_back(entry.first);
        return names;
    }

    bool Read(const std::u16string& name, CComVariant& value) const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& entry : m_values)
            if (FoldName(entry.first) == FoldName(name)) {
                value = entry.second;
                // A field set to an empty variant counts as absent even though its value is copied
                // out.
                return entry.second.vt != VT_EMPTY;
            }
        return false;
    }

    HRESULT Write(const std::u16string& name, const VARIANT& value) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& entry : m_values)
            if (FoldName(entry.first) == FoldName(name)) {
                // The first spelling of a name is kept. An unknown name is appended at the end, so
                // Names stays in insertion order.
                entry.second = CComVariant(value);
                return S_OK;
            }
        m_values.emplace_back(name, CComVariant(value));
        return S_OK;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::u16string, CComVariant>> m_values;
};

HRESULT CCdoConfiguration::FinalConstruct()
{
    // The store is made here, so the defaults exist before the first get_Fields call.
    m_store = std::make_shared<ConfigurationStore>();
    return S_OK;
}

HRESULT CCdoConfiguration::get_Fields(Fields** fields) { return CCdoFields::Create(m_store, fields); }

}  // namespace Cdo
