// The sink library's module object: its one class, the AppID entries and the
// registration of both, and what the registration entry points do beyond
// the registry (the event binding and register.log).
#pragma once

#include "platform/com/ComModule.h"

class KV_COM_LOCAL CKvOrdzSinkModule : public CComModule {
public:
    explicit CKvOrdzSinkModule(HMODULE self);

    // Class and AppID entries, then the event binding, then register.log.
    HRESULT DllRegisterServer() const;
    // The same in reverse: entries, bindings, register.log.
    HRESULT DllUnregisterServer() const;

private:
    HMODULE m_self;
};

// Runs the binding step of a registration entry point: a failure is shown in
// a message box, and the status to return is `moduleStatus` when the step
// succeeds, else the first failure.
HRESULT RunBindingStep(HRESULT moduleStatus, void (*step)());
