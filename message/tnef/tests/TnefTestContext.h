// A log that keeps its lines and a per-message context around it, for the
// tests of the compressed-RTF codec and the TNEF rewriter.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "message/tnef/IRtfCompressorContext.h"
#include "message/tnef/MAPIInitializer.h"
#include "platform/com/ObjectRoot.h"

namespace TnefTest {
// Internal to each test file: the COM helpers behind the log are.
namespace {

// A log that keeps its lines, and a context around it.
class CapturingLog : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile {
public:
    KV_COM_INTERFACES(ILogFile)
    std::vector<std::pair<std::string, int>> lines;
    HRESULT WriteInfo(const char* text, int level) override
    {
        lines.emplace_back(text, level);
        return S_OK;
    }
    HRESULT WriteError(const char* text, int level) override { return WriteInfo(text, level); }
    void SetLevel(int) override { }
    int GetLevel() override { return 1; }
    void SetDaysToKeep(int) override { }
    void SetEnabled(bool) override { }
    void RotateIfNeeded() override { }
};

class FailingInitializer : public CMAPIInitializer {
protected:
    HRESULT InitializeMapi() override { return E_FAIL; }
};

class TestContext : public IRtfCompressorContext {
public:
    explicit TestContext(bool failing = false) : m_failing(failing)
    {
        CComObject<CapturingLog>* log = nullptr;
        CComObject<CapturingLog>::CreateInstance(&log);
        m_log = log;
    }
    CComPtr<ILogFile> GetLogger() override { return CComPtr<ILogFile>(m_log.p); }
    CRefCountPtr<CMAPIInitializer> GetMapiInitializer() override
    {
        if (!m_initializer)
            m_initializer = m_failing ? new FailingInitializer() : new CMAPIInitializer();
        return m_initializer;
    }
    size_t GetMaxBodyTextSize() override { return maxBodyText; }
    const std::vector<std::pair<std::string, int>>& Lines() const { return m_log->lines; }

    size_t maxBodyText = SIZE_MAX;

private:
    bool m_failing;
    CComPtr<CComObject<CapturingLog>> m_log;
    CRefCountPtr<CMAPIInitializer> m_initializer;
};

} // namespace
} // namespace TnefTest
