#include "sink/CPostCategorize.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/win32/Module.h"
#include "sink/CGlobalObjects.h"
#include "sink/ProcessorModulePath.h"

namespace {

void WriteError(const char* text)
{
    if (const CComPtr<ILogFile> log = CPostCategorize::GetLogFile())
        log->WriteError(text, 0);
}

}  // namespace

CPostCategorize::CPostCategorize() : m_processorProxy(KV_THIS_MODULE, kDefaultProcessorModule) {}

HRESULT CPostCategorize::FinalConstruct()
{
    if (const CComPtr<ILogFile> log = GetLogFile()) {
        log->WriteInfo("Instantiating event sink object.", 0);
        if (!m_processorProxy.GetPathWarning().IsEmpty())
            log->WriteError(m_processorProxy.GetPathWarning(), 0);
    }
    return S_OK;
}

void CPostCategorize::FinalRelease()
{
    if (const CComPtr<ILogFile> log = GetLogFile())
        log->WriteInfo("Destroying event sink object.", 0);
}

CComPtr<ILogFile> CPostCategorize::GetLogFile()
{
    CComPtr<ILogFile> log;
    if (const CComPtr<IServicesContainer> services = CGlobalObjects::GetInstance().GetServicesContainer())
        services->QueryService(IID_ILogFile, IID_ILogFile, reinterpret_cast<void**>(&log));
    return log;
}

HRESULT CPostCategorize::OnMessagePostCategorize(IMailMsgProperties* message, IMailTransportNotify* notify,
                                                 void* context)
{
    ObjectLock lock(this);
    if (!message)
        return S_OK;
    DWORD marker = 0;
    if (SUCCEEDED(message->GetDWORD(kProcessedMarkerId, &marker)) && marker == kProcessedMarkerValue)
        return S_OK;

    HRESULT result = S_FALSE;
    try {
        m_processorProxy.LoadProcessorModule();
        // Declared after the library is taken: both are let go before it is
        // given back, on every way out of this block.
        CComPtr<IPostCategorizeProc> processor;
        m_processorProxy.GetProcessor(processor);
        if (!processor)
            KV_THROW(Error::KvExceptionText, "Failed to load PostCategorize processor module.");
        CComPtr<IServicesContainer> services = CGlobalObjects::GetInstance().GetServicesContainer();
        if (processor->ProcessMessage(services, message, notify, context) == 0) {
            message->PutDWORD(kProcessedMarkerId, kProcessedMarkerValue);
            result = S_OK;
        }
        services.Release();
        processor.Release();
    } catch (const Error::KvException& e) {
        WriteError(StrFormat("Error in post categorize event. %s", e.GetErrorText()));
        result = E_FAIL;
    } catch (...) {
        WriteError("Fatal error in post categorize event.");
        result = E_FAIL;
    }
    m_processorProxy.FreeProcessorModule();
    return result;
}
