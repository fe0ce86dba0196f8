/*
 * Makes the discarding log as a COM object that does not lock the module, and throws rather than
 * return null when creation fails.
 */
#include "admin/preview/CLogFileFakeImpl.h"

#include "base/KvException.h"
#include "platform/win32/WinError.h"

CComPtr<ILogFile> CreateLogFileFake()
{
    CComObjectNoLock<CLogFileFakeImpl>* log = nullptr;
    const HRESULT hr = CComObjectNoLock<CLogFileFakeImpl>::CreateInstance(&log);
    if (FAILED(hr))
        throw Error::KvExceptionCommon(hr, "Failed to create the log.", __FILE__, __LINE__);
    // CreateInstance leaves the reference count at zero; the CComPtr constructor takes the single
    // reference the caller receives.
    return CComPtr<ILogFile>(log);
}
