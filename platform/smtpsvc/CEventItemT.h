// What the objects of the event-binding store share: failures reported
// through the thread's error object, and the identifier and display name of
// a stored item.
#pragma once

#include <string>

#include "platform/com/ErrorInfo.h"
#include "platform/com/ObjectRoot.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/smtpsvc/SeoStore.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Format.h"

namespace SmtpSvc {

class CEventErrorInfo : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

// Leaves `description` on the thread and returns `hr`.
inline HRESULT EventError(HRESULT hr, const std::string& description, REFIID iid)
{
    return Com::ReportError(hr, description.c_str(), "KvSmtpSvc event system", iid);
}

// A registry failure while touching `path`.
inline HRESULT EventStoreError(LONG status, const std::string& path, REFIID iid)
{
    return EventError(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                      Platform::FormatString<char>("The event-binding store cannot be used at \"%s\" (error %d).",
                                                   path.c_str(), static_cast<int>(status)),
                      iid);
}

inline HRESULT ToBstr(std::string_view ansi, BSTR* out)
{
    if (!out)
        return E_POINTER;
    const std::u16string wide = Platform::ToWide(ansi);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

inline std::string FromBstr(BSTR text)
{
    return Platform::ToNarrow(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

// A stored item: its key, identifier and display name. The display name is
// read when the item is opened and written by Save.
template <class Interface>
class CEventItemT : public CComObjectRootEx<CComMultiThreadModel>, public Interface, public CEventErrorInfo {
public:
    void Open(std::string path, std::string id)
    {
        m_path = std::move(path);
        m_id = std::move(id);
        m_displayName = SeoStore::ReadString(m_path, SeoStore::kDisplayName);
    }

    HRESULT get_ID(BSTR* id) override
    {
        ObjectLock lock(this);
        return ToBstr(m_id, id);
    }
    HRESULT get_DisplayName(BSTR* name) override
    {
        ObjectLock lock(this);
        return ToBstr(m_displayName, name);
    }
    HRESULT put_DisplayName(BSTR name) override
    {
        ObjectLock lock(this);
        m_displayName = FromBstr(name);
        return S_OK;
    }
    HRESULT Save() override
    {
        ObjectLock lock(this);
        const LONG status = SeoStore::WriteString(m_path, SeoStore::kDisplayName, m_displayName);
        return status == ERROR_SUCCESS ? S_OK : EventStoreError(status, m_path, __uuidof(Interface));
    }

protected:
    std::string m_path;
    std::string m_id;
    std::string m_displayName;
};

// Makes an object of a store class with one reference for the caller.
template <class T, class Interface>
HRESULT CreateEventObject(Interface** out, T** object = nullptr)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComObject<T>* created = nullptr;
    const HRESULT hr = CComObject<T>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->AddRef();
    *out = created;
    if (object)
        *object = created;
    return S_OK;
}

// Opens the stored item of class T at `path` for the caller.
template <class T, class Interface>
HRESULT OpenEventItem(std::string path, std::string id, Interface** out)
{
    T* item = nullptr;
    const HRESULT hr = CreateEventObject<T>(out, &item);
    if (SUCCEEDED(hr))
        item->Open(std::move(path), std::move(id));
    return hr;
}

}  // namespace SmtpSvc
