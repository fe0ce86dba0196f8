/*
 * Implements the post-categorize sink. Each call checks the message's processed marker and starts
 * keeping this thread's log errors. It then takes the processing library from the proxy, asks it
 * for a processor and runs that processor with the global services container. Afterwards it gives
 * the library back and copies the kept errors onto the message. GetLogFile looks the log up
 * through that same container, so every log line here is dropped when no container or log service
 * is registered. The object's lock spans the whole call, so calls on one object run one at a time.
 */
#include "sink/CPostCategorize.h"

#include <string>
#include <vector>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/win32/Module.h"
#include "sink/CGlobalObjects.h"
#include "sink/CLogFileImpl.h"
#include "sink/ProcessorModulePath.h"

namespace {

// Writes at level 0 when a log service is registered; without one the text is dropped.
void WriteError(const char* text)
{
    if (const CComPtr<ILogFile> log = CPostCategorize::GetLogFile())
        log->WriteError(text, 0);
}

// The log service's record of the errors written while this thread
// processes one message; null when the log cannot keep them.
CComPtr<ILogErrors> KeepErrors()
{
    CComPtr<ILogErrors> errors;
    // When the log object lacks ILogErrors the query leaves `errors` null, nothing is kept and the
    // caller skips PutErrors.
    if (const CComPtr<ILogFile> log = CPostCategorize::GetLogFile())
        log.QueryInterface(&errors);
    if (errors)
        errors->StartKeepingErrors();
    return errors;
}

// Adds `errors` to the message's list for the SMTP service.
void PutErrors(IMailMsgProperties* message, const std::vector<std::string>& errors)
{
    if (errors.empty())
        return;
    std::string text = Platform::GetWholeStringProperty(message, IMMPID_MP_KV_SINK_ERRORS);
    // Joins with newlines after what the property already holds: existing "A" plus errors
    // {"B","C"} gives "A\nB\nC", while an empty property gives "B\nC" with no leading newline.
    for (const std::string& error : errors)
        text += (text.empty() ? "" : "\n") + error;
    message->PutStringA(IMMPID_MP_KV_SINK_ERRORS, text.c_str());
}

}  // namespace

// The library path is resolved here; any warning from that is logged in FinalConstruct.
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
    // A null message returns before any errors are kept or the library is loaded.
    if (!message)
        return S_OK;
    DWORD marker = 0;
    // A failed read counts as unmarked, so such a message is processed.
    if (SUCCEEDED(message->GetDWORD(kProcessedMarkerId, &marker)) && marker == kProcessedMarkerValue)
        return S_OK;

    // Keeping starts before the library is loaded, so a load failure written by WriteError below
    // also reaches the message's list.
    const CComPtr<ILogErrors> errors = KeepErrors();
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
        // Only a return of 0 marks the message; any other value leaves it unmarked with S_FALSE,
        // so a later event on it reaches the library again.
        if (processor->ProcessMessage(services, message, notify, context) == 0) {
            message->PutDWORD(kProcessedMarkerId, kProcessedMarkerValue);
            result = S_OK;
        }
        // Both are released before FreeProcessorModule below, because the processor's code lives
        // in the library.
        services.Release();
        processor.Release();
    } catch (const Error::KvException& e) {
        WriteError(StrFormat("Error in post categorize event. %s", e.GetErrorText()));
        result = E_FAIL;
    } catch (...) {
        WriteError("Fatal error in post categorize event.");
        result = E_FAIL;
    }
    // Runs on every path, after exceptions too; when loading failed the proxy holds no module and
    // this does nothing.
    m_processorProxy.FreeProcessorModule();
    // Taken on success as well, which also stops the keeping for this thread.
    if (errors)
        PutErrors(message, errors->TakeKeptErrors());
    return result;
}
