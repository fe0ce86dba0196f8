/*
 * Wraps one CStatisticsFile as the statistics service, and each call takes the object lock.
 * WriteEntry appends one nine-field row. Setting changes and a new day both go through Reopen.
 * FinalConstruct must run first: it opens today's file and records the day that CheckNewDay
 * compares against.
 */
#include "sink/CStatisticsFileImpl.h"

namespace {
std::string_view TextOrEmpty(const char* text)
{
    // A null pointer becomes an empty view, since building a string_view from null is undefined.
    return text ? std::string_view(text) : std::string_view();
}
}  // namespace

HRESULT CStatisticsFileImpl::FinalConstruct()
{
    m_file.OpenCurrent();
    m_lastDay = KvDateValue::Today();
    return S_OK;
}

HRESULT CStatisticsFileImpl::WriteEntry(const char* subject, const char* dateTime, const char* sender,
                                        const char* recipients, const char* messageSize,
                                        const char* attachmentsCount, const char* attachments,
                                        const char* direction, const char* rulesApplied)
{
    ObjectLock lock(this);
    // A file that could not be opened (made by another user) is tried again.
    if (!m_file.IsOpen() && !m_file.OpenCurrent()) {
        const DWORD error = m_file.GetLastOpenError();
        // A failed open that recorded no error is still reported as access denied, never as
        // success.
        return HRESULT_FROM_WIN32(error ? error : ERROR_ACCESS_DENIED);
    }
    DWORD error = 0;
    // The failure counter is read before and after the row to tell whether this row's write
    // failed; error receives the code of the last failure.
    const uint64_t failuresBefore = m_file.GetWriteFailures(error);
    m_file.WriteRecord(std::vector<std::string_view>{TextOrEmpty(subject), TextOrEmpty(dateTime), TextOrEmpty(sender), TextOrEmpty(recipients),
                        TextOrEmpty(messageSize), TextOrEmpty(attachmentsCount), TextOrEmpty(attachments),
                        TextOrEmpty(direction), TextOrEmpty(rulesApplied)});
    if (m_file.GetWriteFailures(error) > failuresBefore)  // a full disk
        return HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT);
    return S_OK;
}

void CStatisticsFileImpl::SetDaysToKeep(int days)
{
    ObjectLock lock(this);
    // An equal value returns early, so settings repeated with every message do not reopen the file
    // each time.
    if (days == m_file.GetDaysToKeep())
        return;
    m_file.SetDaysToKeep(days);
    Reopen();
}

void CStatisticsFileImpl::SetEnabled(bool enabled)
{
    ObjectLock lock(this);
    if (enabled == m_file.IsEnabled())
        return;
    m_file.SetEnabled(enabled);
    Reopen();
}

HRESULT CStatisticsFileImpl::SetFolder(const char* folder)
{
    // Null is refused before locking; an equal folder returns S_OK without reopening.
    if (!folder)
        return E_FAIL;
    ObjectLock lock(this);
    if (m_file.GetFolder() == folder)
        return S_OK;
    m_file.SetFolder(folder);
    Reopen();
    return S_OK;
}

HRESULT CStatisticsFileImpl::SetSeparator(const char* separator)
{
    if (!separator)
        return E_FAIL;
    ObjectLock lock(this);
    if (m_file.GetSeparatorSetting() == separator)
        return S_OK;
    m_file.SetSeparator(separator);
    Reopen();
    return S_OK;
}

void CStatisticsFileImpl::CheckNewDay()
{
    ObjectLock lock(this);
    const KvDateValue today = KvDateValue::Today();
    // Only a later day reopens. A clock set back leaves m_lastDay and the file alone until the
    // date passes it again.
    if (today > m_lastDay) {
        m_lastDay = today;
        Reopen();
    }
}

void CStatisticsFileImpl::Reopen()
{
    // The manager is dropped first so that opening rebuilds it with the current folder and days to
    // keep; old files are then deleted under the new settings.
    m_file.ResetManager();
    m_file.Close();
    m_file.OpenCurrent();
    m_file.RotateIfNeeded();
    m_file.DeleteOldFiles();
}
