// The event sink the SMTP service creates for its post-categorize event: it
// hands each message to the processing library, with the services the sink
// lends it, and marks the message when the library is done with it.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ObjectRoot.h"
#include "platform/smtpsvc/IEventIsCacheable.h"
#include "platform/smtpsvc/IMailTransportOnPostCategorize.h"
#include "sink/CPostCategorizeProcDllProxy.h"
#include "sink/IPostCategorize.h"
#include "sink/ServiceInterfaces.h"

// The message property that says this sink has processed the message, and
// the value it then holds.
constexpr DWORD kProcessedMarkerId = 0xB7C8;
constexpr DWORD kProcessedMarkerValue = 0xB7C8;

class CPostCategorize : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CPostCategorize, &CLSID_PostCategorize>,
                        public Com::IDispatchStubImpl<IPostCategorize>,
                        public IMailTransportOnPostCategorize,
                        public IEventIsCacheable {
public:
    KV_COM_INTERFACES(IPostCategorize, Com::Alias<IDispatch, IPostCategorize>, IMailTransportOnPostCategorize,
                      IEventIsCacheable)

    CPostCategorize();

    // Writes "Instantiating event sink object." (the first object of the
    // process builds the services on the way). Never fails.
    HRESULT FinalConstruct();
    void FinalRelease();

    // A new reference to the log service, or null.
    static CComPtr<ILogFile> GetLogFile();

    // S_OK when the message needs nothing (none given, or marked already) or
    // was processed and marked now; S_FALSE when the processing library left
    // it unprocessed; E_FAIL when an error stopped the processing (it is in
    // the log). The message is never touched by the sink itself beyond the
    // marker, and no call of one object overlaps another.
    HRESULT OnMessagePostCategorize(IMailMsgProperties* message, IMailTransportNotify* notify,
                                    void* context) override;

    HRESULT IsCacheable() override { return S_OK; }

    CPostCategorizeProcDllProxy& GetProcessorProxy() { return m_processorProxy; }

private:
    CPostCategorizeProcDllProxy m_processorProxy;
};
