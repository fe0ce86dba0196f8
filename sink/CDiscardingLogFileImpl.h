// A log service that writes nothing. It stands in when the real log cannot be
// made, so that callers always find a log service in the container.
#pragma once

#include "platform/com/ObjectRoot.h"
#include "sink/ServiceInterfaces.h"

class CDiscardingLogFileImpl : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile {
public:
    KV_COM_INTERFACES(ILogFile)

    HRESULT WriteInfo(const char*, int) override { return S_OK; }
    HRESULT WriteError(const char*, int) override { return S_OK; }
    void SetLevel(int level) override { m_level = level; }
    int GetLevel() override { return m_level; }
    void SetDaysToKeep(int) override {}
    void SetEnabled(bool) override {}
    void RotateIfNeeded() override {}

private:
    int m_level = 0;
};
