// Loads the processing library for each message and keeps it loaded while
// messages keep coming: a library given back stays cached and is freed at the
// first idle sweep after a whole sweep period without use, so a replaced
// library is picked up without restarting the mail service.
#pragma once

#include "base/KvFsPathT.h"
#include "platform/com/ComPtr.h"
#include "processor/IPostCategorizeProc.h"
#include "sink/CDllCache.h"
#include "sink/CWorkerThread.h"

class CPostCategorizeProcDllProxy : public CDllCache, public IWorkerThreadClient {
public:
    static constexpr DWORD kIdleSweepPeriodMs = 600000;

    // Resolves the library's path (ProcessorModulePath.h) and starts the idle
    // sweep; `sweepPeriodMs` 0 takes the process's period (SetSweepPeriodForTests).
    CPostCategorizeProcDllProxy(HMODULE sinkModule, const char* defaultName, DWORD sweepPeriodMs = 0);
    // Stops the sweep, then frees every cached library.
    ~CPostCategorizeProcDllProxy() override;

    // Takes the library from the cache for one message. Raises
    // Error::KvExceptionText when it cannot be loaded.
    HMODULE LoadProcessorModule();
    // A new processor from the library taken (what `processor` held is let go
    // first); null when the library made none. Raises when no library is taken
    // or it lacks the export.
    void GetProcessor(CComPtr<IPostCategorizeProc>& processor);
    // Gives the library taken back to the cache; nothing when none is taken.
    void FreeProcessorModule();

    const KvFsPathA& GetProcessorModulePath() const { return m_path; }
    // Why the registry's library name was passed over, or empty.
    const CStringA& GetPathWarning() const { return m_pathWarning; }

    // The idle sweep, on the worker thread.
    HRESULT Execute(DWORD_PTR param) override;

    // Test seam: the sweep period of proxies made afterwards (0 restores the default).
    static void SetSweepPeriodForTests(DWORD periodMs);

private:
    HMODULE m_module = nullptr;
    CStringA m_pathWarning;  // before m_path, which is made with it
    KvFsPathA m_path;
    CWorkerThread m_thread;
    HANDLE m_timer = nullptr;
};
