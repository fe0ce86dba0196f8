/*
 * Implements the exception that carries a failed HRESULT and owns one reference to an error
 * object, plus the helpers that raise it. Copies take their own reference through ErrorInfo(), and
 * the destructor releases it. Description and Source read the object's texts through TextOf.
 * ErrorMessage fills a cached string on its first call. ThrowComError with an object takes the
 * thread's error object only after asking ISupportErrorInfo.
 */
#include "platform/com/ComError.h"

#include <cstdio>

#include "platform/com/Bstr.h"
#include "platform/win32/ErrorText.h"

namespace {

// Calls one of IErrorInfo's getters through the member pointer `get`, so Description and Source
// share this code; the BSTR it receives is owned here and freed before returning.
CStringW TextOf(IErrorInfo* info, HRESULT (IErrorInfo::*get)(BSTR*))
{
    if (!info)
        return CStringW();
    BSTR text = nullptr;
    CStringW result;
    // A failed getter or a null BSTR leaves the result empty; the length comes from SysStringLen,
    // so embedded nulls are kept.
    if (SUCCEEDED((info->*get)(&text)) && text)
        result = CStringW(text, static_cast<int>(SysStringLen(text)));
    SysFreeString(text);
    return result;
}

}  // namespace

_com_error::_com_error(HRESULT hr, IErrorInfo* errorInfo, bool addRef) : m_hr(hr), m_errorInfo(errorInfo)
{
    if (m_errorInfo && addRef)
        m_errorInfo->AddRef();
}

// m_message is not copied; the copy builds its own text on first use.
_com_error::_com_error(const _com_error& other) : m_hr(other.m_hr), m_errorInfo(other.ErrorInfo()) {}

_com_error& _com_error::operator=(const _com_error& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is released; m_message is cleared because
        // it belonged to the old HRESULT.
        IErrorInfo* info = other.ErrorInfo();
        if (m_errorInfo)
            m_errorInfo->Release();
        m_hr = other.m_hr;
        m_errorInfo = info;
        m_message.clear();
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_errorInfo)
        m_errorInfo->Release();
}

IErrorInfo* _com_error::ErrorInfo() const
{
    if (m_errorInfo)
        m_errorInfo->AddRef();
    return m_errorInfo;
}

CStringW _com_error::Description() const
{
    return TextOf(m_errorInfo, &IErrorInfo::GetDescription);
}

CStringW _com_error::Source() const
{
    return TextOf(m_errorInfo, &IErrorInfo::GetSource);
}

const char* _com_error::ErrorMessage() const
{
    if (m_message.empty()) {
        // Built once per HRESULT and kept in the mutable cache, so the returned pointer stays
        // valid until assignment or destruction; e.g. 0x80070057 with no system text gives
        // "Unknown error 0x80070057", 25 bytes with the terminator, within the 40.
        m_message = Platform::GetSystemMessageLine(static_cast<DWORD>(m_hr));
        if (m_message.empty()) {
            char text[40];
            std::snprintf(text, sizeof text, "Unknown error 0x%X", static_cast<unsigned>(m_hr));
            m_message = text;
        }
    }
    return m_message.c_str();
}

namespace Com {

void ThrowComError(HRESULT hr)
{
    throw _com_error(hr);
}

void ThrowComError(HRESULT hr, IUnknown* object, REFIID iid)
{
    IErrorInfo* info = nullptr;
    ISupportErrorInfo* support = nullptr;
    // Only an exact S_OK counts as support; GetErrorInfo empties the thread's slot, and the
    // exception takes over that reference because addRef is false.
    if (object && SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
        if (support->InterfaceSupportsErrorInfo(iid) == S_OK)
            GetErrorInfo(0, &info);
        support->Release();
    }
    throw _com_error(hr, info);
}

}  // namespace Com
