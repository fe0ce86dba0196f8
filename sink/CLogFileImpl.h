// The log service: a detail-level filter and a rotation throttle in front of
// the sink's log file. One object per process, shared by every caller.
#pragma once

#include <cstdint>

#include "platform/com/ObjectRoot.h"
#include "sink/CLogFile.h"
#include "sink/ServiceInterfaces.h"

class CLogFileImpl : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile {
public:
    // The rotation check runs at most this often (process clock).
    static constexpr int64_t kRotationCheckIntervalMs = 15000;

    KV_COM_INTERFACES(ILogFile)

    // Opens the log; a log that cannot be opened writes nothing, and the
    // object is made all the same.
    HRESULT FinalConstruct();

    // Written when `level` is not above the configured level.
    HRESULT WriteInfo(const char* text, int level) override;
    HRESULT WriteError(const char* text, int level) override;
    void SetLevel(int level) override;
    int GetLevel() override;
    void SetDaysToKeep(int count) override;
    void SetEnabled(bool enabled) override;
    void RotateIfNeeded() override;

    // The writer behind the service.
    CLogFile& GetLog() { return m_log; }

private:
    // After a settings change: rescan, rotate when due, trim to the count.
    void ApplySettings();

    CLogFile m_log;
    int m_level = 0;
    int64_t m_lastRotationCheck = 0;
};
