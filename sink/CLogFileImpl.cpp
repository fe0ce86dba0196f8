#include "sink/CLogFileImpl.h"

#include <algorithm>

#include "base/KvErrorText.h"
#include "platform/win32/Clock.h"
#include "platform/win32/ErrorText.h"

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
    if (level > m_level)
        return S_OK;
    m_log.Error(text);
    const auto kept = m_keptErrors.find(std::this_thread::get_id());
    if (kept == m_keptErrors.end() || !text || kept->second.size() == kMostKeptErrors)
        return S_OK;
    std::string line = Error::ToOneLine(text);  // as the log writes it
    if (!line.empty() && std::find(kept->second.begin(), kept->second.end(), line) == kept->second.end())
        kept->second.push_back(std::move(line));
    return S_OK;
}

void CLogFileImpl::StartKeepingErrors()
{
    ObjectLock lock(this);
    m_keptErrors[std::this_thread::get_id()].clear();
}

std::vector<std::string> CLogFileImpl::TakeKeptErrors()
{
    ObjectLock lock(this);
    std::vector<std::string> errors;
    if (!m_log.IsOpen()) {
        const CStringA path = m_log.GetFilePath();
        const DWORD code = m_log.GetLastOpenError();
        errors.push_back("The log file " + (path.IsEmpty() ? std::string("in the folder Logs") : "'" + path.str() + "'") +
                         " cannot be written" +
                         (code ? ": " + Platform::GetSystemMessageLine(code) : std::string(".")));
    }
    const auto kept = m_keptErrors.find(std::this_thread::get_id());
    if (kept != m_keptErrors.end()) {
        errors.insert(errors.end(), kept->second.begin(), kept->second.end());
        m_keptErrors.erase(kept);
    }
    return errors;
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
