/*
 * Opens and saves one stored binding. Create builds the object, lets Open set the path and read
 * the display name, then reads the sink class, the enabled flag and the source property values,
 * and wraps the values in a property bag. The bag is held both as an interface and as its object,
 * so Save can take the values back. The getters and setters work only on these in-memory copies
 * under the object lock. Nothing reaches the store until Save writes every part in turn.
 */
#include "platform/smtpsvc/CEventBinding.h"

namespace SmtpSvc {

HRESULT CEventBinding::Create(std::string path, std::string id, IEventBinding** out)
{
    CEventBinding* binding = nullptr;
    HRESULT hr = CreateEventObject<CEventBinding>(out, &binding);
    if (FAILED(hr))
        return hr;
    // The path is copied rather than moved because the reads below still need it.
    binding->Open(path, std::move(id));
    binding->m_sinkClass = SeoStore::ReadString(path, SeoStore::kSinkClass);
    // The fallback of 1 makes a binding with no stored flag count as enabled.
    binding->m_enabled = SeoStore::ReadDword(path, SeoStore::kEnabled, 1) != 0;
    // The bag reads its values from the binding's source-properties subkey; m_propertyValues
    // points at the object that m_properties keeps alive.
    hr = CEventPropertyBag::Create(SeoStore::ReadValues(SeoStore::Join(path, SeoStore::kSourceProperties)),
                                   &binding->m_properties, &binding->m_propertyValues);
    // On failure the caller's reference is dropped and *out cleared, so a half-built binding is
    // never handed out.
    if (FAILED(hr)) {
        (*out)->Release();
        *out = nullptr;
    }
    return hr;
}

HRESULT CEventBinding::get_SinkClass(BSTR* sinkClass)
{
    ObjectLock lock(this);
    return ToBstr(m_sinkClass, sinkClass);
}

HRESULT CEventBinding::put_SinkClass(BSTR sinkClass)
{
    ObjectLock lock(this);
    m_sinkClass = FromBstr(sinkClass);
    return S_OK;
}

HRESULT CEventBinding::get_SourceProperties(IEventPropertyBag** properties)
{
    ObjectLock lock(this);
    // The bag itself is handed out, so changes made through it are picked up by Save.
    return m_properties.CopyTo(properties);
}

HRESULT CEventBinding::get_Enabled(VARIANT_BOOL* enabled)
{
    if (!enabled)
        return E_POINTER;
    ObjectLock lock(this);
    *enabled = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CEventBinding::put_Enabled(VARIANT_BOOL enabled)
{
    ObjectLock lock(this);
    // Any nonzero value counts as enabled, not only VARIANT_TRUE.
    m_enabled = enabled != VARIANT_FALSE;
    return S_OK;
}

HRESULT CEventBinding::Save()
{
    ObjectLock lock(this);
    LONG status = SeoStore::WriteString(m_path, SeoStore::kDisplayName, m_displayName);
    // Each write runs only if the one before succeeded; values written before a failure stay in
    // the store.
    if (status == ERROR_SUCCESS)
        status = SeoStore::WriteString(m_path, SeoStore::kSinkClass, m_sinkClass);
    if (status == ERROR_SUCCESS)
        status = SeoStore::WriteDword(m_path, SeoStore::kEnabled, m_enabled ? 1 : 0);
    // The property subkey's values are replaced with a snapshot of the bag taken now.
    if (status == ERROR_SUCCESS)
        status = SeoStore::ReplaceValues(SeoStore::Join(m_path, SeoStore::kSourceProperties),
                                         m_propertyValues->GetValues());
    return status == ERROR_SUCCESS ? S_OK : EventStoreError(status, m_path, IID_IEventBinding);
}

}  // namespace SmtpSvc
