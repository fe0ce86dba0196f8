// A class module for the tests: one counter class, registered with ProgIDs,
// a threading model and an application identifier.
#include <atomic>

#include "platform/com/Com.h"
#include "platform/com/tests/TestServerInterface.h"

namespace {

// Counts counter objects alive in the process, across all threads. FinalConstruct raises it and
// FinalRelease lowers it, so a test can read GetLiveObjects to see whether objects were released.
std::atomic<LONG> g_liveObjects{0};

// The multithreaded root matches the "Free" threading model that kCounterRegistration registers.
class CCounter : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCounter, &CLSID_KvTestCounter>,
                 public Com::IDispatchStubImpl<ICounter>,
                 public ISupportErrorInfo {
public:
    KV_COM_INTERFACES(ICounter, Com::Alias<IDispatch, ICounter>, ISupportErrorInfo)

    HRESULT FinalConstruct()
    {
        ++g_liveObjects;
        return S_OK;
    }
    void FinalRelease() { --g_liveObjects; }

    HRESULT GetLiveObjects(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = g_liveObjects.load();
        return S_OK;
    }
    HRESULT Fail() override { return Com::ReportError(E_FAIL, "Counter failed", "KvComTest", IID_ICounter); }
    // Only ICounter reports error information, which matches the IID that Fail passes to
    // ReportError. A client that asks about any other interface gets S_FALSE.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_ICounter ? S_OK : S_FALSE; }
};

// The "%APPID%" placeholder in appId is replaced by kTestAppId through the AddReplacement call in
// MakeModule.
const Com::ClassRegistration kCounterRegistration{
    .description = "Counter Class",
    .progId = "KvComTest.Counter.1",
    .versionIndependentProgId = "KvComTest.Counter",
    .threadingModel = "Free",
    .appId = "%APPID%",
    .programmable = true,
};

CComModule MakeModule()
{
    CComModule module(KV_THIS_MODULE, {Com::ObjectEntry<CCounter>(&kCounterRegistration)});
    module.AddRegistryScript(Com::AppIdScript(kTestServerFileName, "KvComTestServer"));
    module.AddReplacement("APPID", kTestAppId);
    return module;
}

// Built during static initialization, before KV_COM_MODULE_EXPORTS exposes it, so the
// registration, the AppId script and the replacement are all in place by the time the module is
// used.
CComModule g_module = MakeModule();

}  // namespace

KV_COM_MODULE_EXPORTS(g_module)
