// The exception that carries a failed HRESULT with the error object that came
// with it: description and source from the object, message text from the
// system's table.
#pragma once

#include <string>

#include "platform/com/ErrorInfo.h"
#include "platform/win32/CStringT.h"

class KV_COM_API _com_error {
public:
    // Takes over `errorInfo` (or adds a reference when `addRef` is set).
    explicit _com_error(HRESULT hr, IErrorInfo* errorInfo = nullptr, bool addRef = false);
    _com_error(const _com_error& other);
    _com_error& operator=(const _com_error& other);
    ~_com_error();

    HRESULT Error() const { return m_hr; }
    // A new reference to the error object, or null.
    IErrorInfo* ErrorInfo() const;
    // From the error object; empty without one.
    CStringW Description() const;
    CStringW Source() const;
    // The system's text of the HRESULT without its line break, or
    // "Unknown error 0x..." when there is none.
    const char* ErrorMessage() const;

private:
    HRESULT m_hr;
    IErrorInfo* m_errorInfo;
    mutable std::string m_message;
};

namespace Com {

// Raises `hr` as a _com_error without error object.
[[noreturn]] KV_COM_API void ThrowComError(HRESULT hr);
// Raises `hr` with the thread's error object when `object` says it supports
// error information for `iid` (so a stale object from elsewhere is not taken).
[[noreturn]] KV_COM_API void ThrowComError(HRESULT hr, IUnknown* object, REFIID iid);

inline void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        ThrowComError(hr);
}
inline void ThrowIfFailed(HRESULT hr, IUnknown* object, REFIID iid)
{
    if (FAILED(hr))
        ThrowComError(hr, object, iid);
}

}  // namespace Com
