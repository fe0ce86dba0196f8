/*
 * Keeps rich error information beside an HRESULT. CErrorInfo is one object answering both
 * ICreateErrorInfo, for filling it, and IErrorInfo, for reading it; every field access holds its
 * object lock. Each thread has one slot holding one reference. SetErrorInfo swaps the slot's
 * object, and GetErrorInfo hands the slot's reference to the caller and empties the slot, so each
 * stored object is taken out once. ReportError creates, fills and stores an object in one call.
 */
#include "platform/com/ErrorInfo.h"

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/win32/CodePage.h"

namespace {

class CErrorInfo : public CComObjectRootEx<CComMultiThreadModel>, public ICreateErrorInfo, public IErrorInfo {
public:
    KV_COM_INTERFACES(ICreateErrorInfo, IErrorInfo)

    HRESULT SetGUID(REFGUID guid) override
    {
        ObjectLock lock(this);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Store(m_source, source); }
    HRESULT SetDescription(LPOLESTR description) override { return Store(m_description, description); }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Store(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override
    {
        ObjectLock lock(this);
        m_helpContext = helpContext;
        return S_OK;
    }

    HRESULT GetGUID(GUID* guid) override
    {
        if (!guid)
            return E_INVALIDARG;
        ObjectLock lock(this);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Load(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return Load(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Load(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override
    {
        if (!helpContext)
            return E_INVALIDARG;
        ObjectLock lock(this);
        *helpContext = m_helpContext;
        return S_OK;
    }

private:
    HRESULT Store(std::u16string& field, LPOLESTR text)
    {
        ObjectLock lock(this);
        // A null text is stored as empty, so a later Get returns an empty BSTR instead of failing.
        field = text ? text : u"";
        return S_OK;
    }
    HRESULT Load(const std::u16string& field, BSTR* text)
    {
        if (!text)
            return E_INVALIDARG;
        ObjectLock lock(this);
        *text = SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
        return *text ? S_OK : E_OUTOFMEMORY;
    }

    GUID m_guid = GUID_NULL;
    std::u16string m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's slot; released when the thread ends (kvcom is never unloaded).
struct ErrorInfoSlot {
    IErrorInfo* info = nullptr;
    ~ErrorInfoSlot()
    {
        if (info)
            info->Release();
    }
};
// thread_local gives each thread its own slot; the destructor releases what is left when the
// thread ends.
thread_local ErrorInfoSlot t_slot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo)
{
    // The new object's only reference goes to the caller through errorInfo.
    return Com::CComCreator<CComObject<CErrorInfo>>::CreateInstance(nullptr, IID_ICreateErrorInfo,
                                                                     reinterpret_cast<void**>(errorInfo));
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo)
{
    if (reserved != 0)
        return E_INVALIDARG;
    // The new reference is taken before the old one is released, so setting the object already in
    // the slot keeps it alive.
    if (errorInfo)
        errorInfo->AddRef();
    IErrorInfo* old = t_slot.info;
    t_slot.info = errorInfo;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo)
{
    if (!errorInfo)
        return E_INVALIDARG;
    *errorInfo = nullptr;
    // *errorInfo was cleared first, so a caller sees null even on E_INVALIDARG.
    if (reserved != 0)
        return E_INVALIDARG;
    *errorInfo = t_slot.info;
    // The slot's reference passes to the caller without an AddRef; a second call finds the slot
    // empty and returns S_FALSE.
    t_slot.info = nullptr;
    return *errorInfo ? S_OK : S_FALSE;
}

namespace Com {

HRESULT ReportError(HRESULT hr, const char* description, const char* source, const IID& iid)
{
    ICreateErrorInfo* create = nullptr;
    // If creation fails, `hr` is still returned and the slot keeps whatever it held.
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    std::u16string text = Platform::ToWide(description ? description : "");
    create->SetDescription(text.data());
    text = Platform::ToWide(source ? source : "");
    // The buffer can be reused because Store copied the description into the object.
    create->SetSource(text.data());
    create->SetGUID(iid);
    IErrorInfo* info = nullptr;
    // Of the three references here, the query's and the creator's are released below, leaving the
    // slot's as the only one.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hr;
}

}  // namespace Com
