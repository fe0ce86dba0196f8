// A log service that keeps its lines, for tests that check what a service
// writes. Levels above the configured level are dropped as the real log does.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "sink/CServicesContainerImpl.h"
#include "sink/ServiceInterfaces.h"

namespace SinkTest {

class RecordingLog : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile {
public:
    KV_COM_INTERFACES(ILogFile)

    static CComPtr<RecordingLog> Create(int level = 1)
    {
        CComObjectNoLock<RecordingLog>* log = nullptr;
        CComObjectNoLock<RecordingLog>::CreateInstance(&log);
        log->m_level = level;
        return CComPtr<RecordingLog>(log);
    }

    HRESULT WriteInfo(const char* text, int level) override { return Keep("I", text, level); }
    HRESULT WriteError(const char* text, int level) override { return Keep("E", text, level); }
    void SetLevel(int level) override { m_level = level; }
    int GetLevel() override { return m_level; }
    void SetDaysToKeep(int) override {}
    void SetEnabled(bool) override {}
    void RotateIfNeeded() override {}

    // "I <text>" or "E <text>" per line written.
    std::vector<std::string> lines;

private:
    HRESULT Keep(const char* kind, const char* text, int level)
    {
        if (level <= m_level)
            lines.push_back(std::string(kind) + " " + (text ? text : ""));
        return S_OK;
    }

    int m_level = 1;
};

// A services container whose log service is `log`, for a service under test.
inline CComPtr<IServicesContainer> ContainerWithLog(RecordingLog* log)
{
    CComObjectNoLock<CServicesContainerImpl>* container = nullptr;
    CComObjectNoLock<CServicesContainerImpl>::CreateInstance(&container);
    CComPtr<IServicesContainer> held(container);
    held->AddService(IID_ILogFile, log);
    return held;
}

}  // namespace SinkTest
