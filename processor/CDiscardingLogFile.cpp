/*
 * Creates the discarding log as an ATL object whose one reference is held by the returned pointer,
 * or gives null if creation fails.
 */
#include "processor/CDiscardingLogFile.h"

#include "sink/CDiscardingLogFileImpl.h"

CComPtr<ILogFile> CreateDiscardingLogFile()
{
    CComObjectNoLock<CDiscardingLogFileImpl>* log = nullptr;
    if (FAILED(CComObjectNoLock<CDiscardingLogFileImpl>::CreateInstance(&log)))
        return nullptr;
    return CComPtr<ILogFile>(log);
}
