// The log service: a detail-level filter and a rotation throttle in front of
// the sink's log file. One object per process, shared by every caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ObjectRoot.h"
#include "sink/CLogFile.h"
#include "sink/ServiceInterfaces.h"

// What the sink asks of its own log service besides ILogFile: the errors
// written while it processed one message, for the SMTP service to report
// beyond the log (which may be the very thing that failed).
struct ILogErrors : IUnknown {
    // Keeps the error lines that this thread writes from now on.
    virtual void StartKeepingErrors() = 0;
    // What was kept, each text once and at most a few, and stops keeping. A
    // log file that cannot be written comes first.
    virtual std::vector<std::string> TakeKeptErrors() = 0;

protected:
    ~ILogErrors() = default;
};
KV_DECLARE_IID(ILogErrors, "{3F0B6C2E-8D41-4A57-9E1B-5C7A2D90E614}")

class CLogFileImpl : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile, public ILogErrors {
public:
    // The rotation check runs at most this often (process clock).
    static constexpr int64_t kRotationCheckIntervalMs = 15000;
    // Errors kept per message.
    static constexpr size_t kMostKeptErrors = 8;

    KV_COM_INTERFACES(ILogFile, ILogErrors)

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

    void StartKeepingErrors() override;
    std::vector<std::string> TakeKeptErrors() override;

    // The writer behind the service.
    CLogFile& GetLog() { return m_log; }

private:
    // After a settings change: rescan, rotate when due, trim to the count.
    void ApplySettings();

    CLogFile m_log;
    std::atomic<int> m_level{0};  // read without the object's lock: every line asks it
    int64_t m_lastRotationCheck = 0;
    struct KeptErrors {
        std::vector<std::string> lines;
        uint64_t writeFailuresBefore = 0;  // of the log, when keeping started
    };
    std::map<std::thread::id, KeptErrors> m_keptErrors;  // by the thread that keeps them
};
