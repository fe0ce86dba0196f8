// What the test class module offers, shared by the module and its tests.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

struct ICounter : IDispatch {
    // How many counter objects of the module are alive.
    virtual HRESULT GetLiveObjects(LONG* count) = 0;
    // Fails with E_FAIL and error information "Counter failed" from "KvComTest".
    virtual HRESULT Fail() = 0;
};
KV_DECLARE_IID(ICounter, "{3F1C8B52-7A0E-4D7B-9A51-2C6E0B8D4F11}")

KV_DEFINE_GUID(CLSID_KvTestCounter, "{8E2D6A10-51B4-4C3A-8F7E-6B9A0C1D2E33}");
constexpr char kTestAppId[] = "{0D4B7F21-9C3E-4A5B-B6D7-1E2F3A4B5C66}";
constexpr char kTestServerFileName[] = "KvComTestServer.so";
