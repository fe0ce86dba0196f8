// Rich error information beside an HRESULT: a failing object fills an error
// object (CreateErrorInfo), puts it into the calling thread's slot
// (SetErrorInfo), and the caller takes it out (GetErrorInfo) when the object
// says it supports error information for the interface it called.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct KV_COM_API IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};
KV_DECLARE_IID(IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}")

struct KV_COM_API ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};
KV_DECLARE_IID(ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}")

struct KV_COM_API ISupportErrorInfo : IUnknown {
    // S_OK when the object sets error information for failures of `riid`.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
KV_DECLARE_IID(ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}")

// A new, empty error object (it also answers IErrorInfo).
KV_COM_API HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo);
// Replaces the thread's error object (null clears it); `reserved` must be 0.
KV_COM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo);
// Takes the thread's error object out of its slot: S_FALSE and null when
// there is none.
KV_COM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo);

namespace Com {
// Puts an error object with `description` and `source` (ANSI text, either may
// be null) for interface `iid` into the thread's slot and returns `hr`.
KV_COM_API HRESULT ReportError(HRESULT hr, const char* description, const char* source = nullptr,
                               const IID& iid = GUID_NULL);
}  // namespace Com
