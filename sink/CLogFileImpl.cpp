#include "sink/CLogFileImpl.h"

#include "platform/win32/Clock.h"

HRESULT CLogFileImpl::FinalConstruct()
{
    m_log.OpenCurrent();
    return S_OK;
}

HRESULT CLogFileImpl::WriteInfo(const char* text, int level)
{
    ObjectLock lock(this);
    if (level <= m_level)
        m_log.Info(text);
    return S_OK;
}

HRESULT CLogFileImpl::WriteError(const char* text, int level)
{
    ObjectLock lock(this);
    if (level <= m_level)
        m_log.Error(text);
    return S_OK;
}

void CLogFileImpl::SetLevel(int level)
{
    ObjectLock lock(this);
    m_level = level;
}

int CLogFileImpl::GetLevel()
{
    ObjectLock lock(this);
    return m_level;
}

void CLogFileImpl::SetDaysToKeep(int count)
{
    ObjectLock lock(this);
    if (count == m_log.GetDaysToKeep())
        return;
    m_log.SetDaysToKeep(count);
    ApplySettings();
}

void CLogFileImpl::SetEnabled(bool enabled)
{
    ObjectLock lock(this);
    if (enabled == m_log.IsEnabled())
        return;
    m_log.SetEnabled(enabled);
    ApplySettings();
}

void CLogFileImpl::RotateIfNeeded()
{
    ObjectLock lock(this);
    const auto now = static_cast<int64_t>(Platform::GetClock().ProcessMilliseconds());
    if (now > m_lastRotationCheck + kRotationCheckIntervalMs) {
        m_log.RotateIfNeeded();
        m_lastRotationCheck = now;
    }
}

void CLogFileImpl::ApplySettings()
{
    m_log.ResetManager();
    m_log.RotateIfNeeded();
    m_log.DeleteOldFiles();
}
