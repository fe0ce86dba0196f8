/*
 * The log service over a CLogFile. Info and error lines pass only at or below the set level.
 * Between StartKeepingErrors and TakeKeptErrors, a thread also collects its own error lines, and a
 * log that cannot be written is reported first. Changing the kept count or the enabled flag
 * rebuilds the manager, rotates and deletes old files. Rotation checks are limited to one per
 * interval.
 */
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
    // The writer takes its own lock.
    if (level <= m_level.load())
        m_log.Info(text);
    return S_OK;
}

HRESULT CLogFileImpl::WriteError(const char* text, int level)
{
    ObjectLock lock(this);
    // Example: with the level set to 2, a level-3 error is neither written nor kept.
    if (level > m_level)
        return S_OK;
    m_log.Error(text);
    const auto found = m_keptErrors.find(std::this_thread::get_id());
    // Only threads that called StartKeepingErrors collect lines, and they stop adding at
    // kMostKeptErrors lines.
    if (found == m_keptErrors.end() || !text || found->second.lines.size() == kMostKeptErrors)
        return S_OK;
    std::vector<std::string>& kept = found->second.lines;
    std::string line = Error::ToOneLine(text);  // as the log writes it
    // Duplicates and lines that fold to nothing are dropped.
    if (!line.empty() && std::find(kept.begin(), kept.end(), line) == kept.end())
        kept.push_back(std::move(line));
    return S_OK;
}

void CLogFileImpl::StartKeepingErrors()
{
    ObjectLock lock(this);
    DWORD lastError = 0;
    // Keeps the write-failure count at the start, so TakeKeptErrors reports only failures that
    // came later; a second call on the same thread starts over.
    m_keptErrors[std::this_thread::get_id()] = {{}, m_log.GetWriteFailures(lastError)};
}

std::vector<std::string> CLogFileImpl::TakeKeptErrors()
{
    ObjectLock lock(this);
    std::vector<std::string> errors;
    const CStringA path = m_log.GetFilePath();
    const std::string named = path.IsEmpty() ? std::string("in the folder Logs") : "'" + path.str() + "'";
    const auto kept = m_keptErrors.find(std::this_thread::get_id());
    DWORD writeError = 0;
    const uint64_t writeFailures = m_log.GetWriteFailures(writeError);
    // A closed file is reported with its open error; an open one only when new write failures
    // happened. Either line comes before the kept lines.
    if (!m_log.IsOpen()) {
        const DWORD code = m_log.GetLastOpenError();
        errors.push_back("The log file " + named + " cannot be written" +
                         (code ? ": " + Platform::GetSystemMessageLine(code) : std::string(".")));
    } else if (kept != m_keptErrors.end() && writeFailures > kept->second.writeFailuresBefore) {
        // A full disk: the file is open, but what is written is lost.
        errors.push_back("The log file " + named + " cannot be written" +
                         (writeError ? ": " + Platform::GetSystemMessageLine(writeError) : std::string(".")));
    }
    if (kept != m_keptErrors.end()) {
        errors.insert(errors.end(), kept->second.lines.begin(), kept->second.lines.end());
        // Erasing ends the collection: later errors on this thread are logged but not kept.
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
    // An unchanged value skips the rebuild.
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
    // m_lastRotationCheck moves only when a check runs, so calls inside the interval cost a single
    // clock read.
    if (now > m_lastRotationCheck + kRotationCheckIntervalMs) {
        m_log.RotateIfNeeded();
        m_lastRotationCheck = now;
    }
}

void CLogFileImpl::ApplySettings()
{
    // The new manager picks up the settings first, then rotation, then deletion with the new
    // count.
    m_log.ResetManager();
    m_log.RotateIfNeeded();
    m_log.DeleteOldFiles();
}
