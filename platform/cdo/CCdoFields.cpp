/*
 * Implements a Fields collection that buffers puts in m_pending and writes them to its FieldStore
 * only on Update. ReadValue looks through the pending puts, newest first, before asking the store.
 * Each Field is a handle made of a name and its collection. Its Value get and put go back through
 * ReadValue and PutValue. FoldName gives case-insensitive matching, and VariantText turns variants
 * into the text the stores keep.
 */
#include "platform/cdo/CCdoFields.h"

#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"

namespace Cdo {

// Each unit is lowered with Platform::FoldAsciiLower, so two names compare equal after folding
// whatever their case.
std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = Platform::FoldAsciiLower(c);
    return folded;
}

// Numbers become decimal text, for example VT_I4 42 gives "42". A true VT_BOOL gives "1". Every
// other type, VT_EMPTY included, gives empty text.
std::u16string VariantText(const VARIANT& value)
{
    switch (value.vt) {
    case VT_BSTR:
        return std::u16string(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal));
    case VT_I4:
        return Platform::Utf8ToUtf16(std::to_string(value.lVal));
    case VT_UI4:
        return Platform::Utf8ToUtf16(std::to_string(value.ulVal));
    case VT_I2:
        return Platform::Utf8ToUtf16(std::to_string(value.iVal));
    case VT_BOOL:
        return value.boolVal ? u"1" : u"0";
    default:
        return std::u16string();
    }
}

namespace {

// One field of a collection.
class CCdoField : public CComObjectRootEx<CComMultiThreadModel>, public Field {
public:
    KV_COM_INTERFACES(Field)

    void Init(CCdoFields* owner, std::u16string name)
    {
        m_owner = owner;
        m_ownerReference = owner;
        m_name = std::move(name);
    }

    HRESULT get_Name(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
        return S_OK;
    }
    // An absent field yields VT_EMPTY with S_OK rather than an error.
    HRESULT get_Value(VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        CComVariant stored;
        if (m_owner->ReadValue(m_name, stored))
            return stored.Detach(value);
        return S_OK;
    }
    HRESULT put_Value(VARIANT value) override
    {
        // The value is only queued. Value shows it at once, but the store receives it only when
        // the collection's Update runs.
        m_owner->PutValue(m_name, value);
        return S_OK;
    }

protected:
    CCdoField() = default;
    ~CCdoField() = default;

private:
    CCdoFields* m_owner = nullptr;
    CComPtr<Fields> m_ownerReference;  // keeps the collection alive
    std::u16string m_name;
};

}  // namespace

HRESULT CCdoFields::Create(std::shared_ptr<FieldStore> store, Fields** fields)
{
    if (!fields)
        return E_POINTER;
    *fields = nullptr;
    CComObject<CCdoFields>* object = nullptr;
    const HRESULT hr = CComObject<CCdoFields>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->m_store = std::move(store);
    object->AddRef();
    *fields = object;
    return S_OK;
}

HRESULT CCdoFields::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    ObjectLock lock(this);
    *count = static_cast<LONG>(m_store->Names().size());
    return S_OK;
}

HRESULT CCdoFields::get_Item(VARIANT index, Field** field)
{
    if (!field)
        return E_POINTER;
    *field = nullptr;
    std::u16string name;
    if (index.vt == VT_BSTR) {
        // Any name is accepted, even one the store lacks. Reading such a field gives VT_EMPTY, and
        // putting it adds the name on Update.
        name = VariantText(index);
    } else if (index.vt == VT_I4 || index.vt == VT_I2) {
        const LONG position = index.vt == VT_I4 ? index.lVal : index.iVal;
        ObjectLock lock(this);
        const std::vector<std::u16string> names = m_store->Names();
        // Positions are zero-based, unlike the body-part list. With 3 names, 0 to 2 are valid.
        if (position < 0 || static_cast<size_t>(position) >= names.size())
            return E_INVALIDARG;
        name = names[static_cast<size_t>(position)];
    } else {
        return E_INVALIDARG;
    }
    CComObject<CCdoField>* object = nullptr;
    const HRESULT hr = CComObject<CCdoField>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->Init(this, std::move(name));
    object->AddRef();
    *field = object;
    return S_OK;
}

HRESULT CCdoFields::Update()
{
    ObjectLock lock(this);
    HRESULT result = S_OK;
    // Pending puts are written in the order they were made, so a later put of the same name wins.
    // The first failure is returned, but the remaining puts are still written and the queue is
    // cleared.
    for (const auto& [name, value] : m_pending) {
        const HRESULT hr = m_store->Write(name, value);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    m_pending.clear();
    return result;
}

bool CCdoFields::ReadValue(const std::u16string& name, CComVariant& value)
{
    ObjectLock lock(this);
    const std::u16string folded = FoldName(name);
    // Scanning backwards makes the newest put win. For example, putting Subject "a" and then "b"
    // reads "b".
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
        if (FoldName(it->first) == folded) {
            value = it->second;
            return true;
        }
    return m_store->Read(name, value);
}

void CCdoFields::PutValue(const std::u16string& name, const VARIANT& value)
{
    ObjectLock lock(this);
    m_pending.emplace_back(name, CComVariant(value));
}

}  // namespace Cdo
