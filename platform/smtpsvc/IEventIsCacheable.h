// Asked of a sink the event service creates: S_OK from IsCacheable lets the
// service keep the one instance and hand it every later event.
#pragma once

#include "platform/com/Unknown.h"

struct KV_COM_API IEventIsCacheable : IUnknown {
    virtual HRESULT IsCacheable() = 0;

protected:
    ~IEventIsCacheable() = default;
};
KV_DECLARE_IID(IEventIsCacheable, "{22E0F830-1E81-11D1-AA29-00AA006BC80B}")
