/*
 * Initialises once under a lock: a success is remembered and later calls return S_OK at once,
 * while a failure leaves the initialiser unmarked so the next call tries again.
 */
#include "message/tnef/MAPIInitializer.h"

#include "platform/win32/WinError.h"

CMAPIInitializer::~CMAPIInitializer() = default;

HRESULT CMAPIInitializer::Initialize()
{
    CCriticalSectionLock lock(m_lock);
    if (m_initialized)
        return S_OK;
    const HRESULT hr = InitializeMapi();
    if (SUCCEEDED(hr))
        m_initialized = true;
    return hr;
}

bool CMAPIInitializer::IsInitialized()
{
    CCriticalSectionLock lock(m_lock);
    return m_initialized;
}

HRESULT CMAPIInitializer::InitializeMapi() { return S_OK; }
