// Sets MAPI up once per message for the compressed-RTF codec. The codec is
// our own, so there is nothing to load: initialising always succeeds.
#pragma once

#include "base/CCriticalSectionObject.h"
#include "base/CRefCountedT.h"
#include "platform/win32/WinTypes.h"

class CMAPIInitializer : public CRefCountedT<FreeThreadedModel> {
public:
    CMAPIInitializer() = default;
    ~CMAPIInitializer() override;

    // S_OK when initialised already; otherwise the result of initialising,
    // which marks the initialiser when it succeeds.
    HRESULT Initialize();
    bool IsInitialized();

protected:
    // The initialisation itself; a test replaces it to see a failure.
    virtual HRESULT InitializeMapi();

private:
    CCriticalSectionObject m_lock;
    bool m_initialized = false;
};
