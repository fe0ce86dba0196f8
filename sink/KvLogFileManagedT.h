// A log writer over a folder of dated, numbered files: it reuses today's
// newest file while it is small enough, and moves on to a new file at the
// day change or past the size limit. An existing file is only ever appended
// to, so a second writer or a restart on the same day never destroys lines.
#pragma once

#include "base/CRefCountPtr.h"
#include "sink/KvLogFileManager.h"
#include "sink/KvLogFileT.h"

namespace Error {

template <class ThreadModel>
class KvLogFileManagedT : public KvLogFileT<ThreadModel> {
protected:
    using Base = KvLogFileT<ThreadModel>;
    using typename Base::Guard;

public:
    // Size limit of a log file (2 MiB) and the files kept by default.
    static constexpr DWORD kDefaultSizeLimit = 0x200000;
    static constexpr int kDefaultKeepCount = 10;

    KvLogFileManagedT(const char* folderName, const char* extension)
        : m_folderName(folderName ? folderName : ""), m_extension(extension ? extension : "")
    {
    }

    // Under the lock: a line written on another thread may move the file.
    CStringA GetFilePath() override
    {
        Guard guard(this->m_lock);
        return m_currentPath;
    }

    // Opens the current file of the folder (today's newest while below the
    // size limit, else a new one); true when open.
    virtual bool OpenCurrent()
    {
        Guard guard(this->m_lock);
        try {
            if (this->m_stream.IsOpen())
                return true;
            this->m_errorWritten = false;
            this->m_lastError = 0;
            EnsureManager();
            if (!m_manager)
                return false;
            m_currentPath = m_manager->GetCurrentFilePath();
            m_openFailed = !this->OpenPath(m_currentPath, false);
            if (!m_openFailed)
                m_manager->SetFileInUse(m_currentPath);
            return !m_openFailed;
        } catch (...) {
            return false;
        }
    }

    // Starts the next file when the open one is not of today or has grown
    // past the size limit; true when a new file was opened. A writer whose
    // open failed tries its folder again here.
    virtual bool RotateIfNeeded()
    {
        Guard guard(this->m_lock);
        try {
            if (m_currentPath.IsEmpty())
                return false;
            if (!this->m_stream.IsOpen()) {
                if (!m_openFailed)
                    return false;
                ResetManagerLocked();
                EnsureManager();
                if (!m_manager)
                    return false;
                m_currentPath = m_manager->GetCurrentFilePath();
                return OpenNext();
            }
            EnsureManager();
            if (!m_manager)
                return false;
            bool newFile = !m_manager->IsOfToday(m_currentPath);
            if (!newFile)
                newFile = static_cast<DWORD>(this->m_stream.Size()) > m_manager->GetSizeLimit();
            if (!newFile)
                return false;
            this->m_stream.Close();
            m_currentPath = m_manager->NewFilePath();
            return OpenNext();
        } catch (...) {
            return false;
        }
    }

    // Makes the file-name manager (scanning the folder) when there is none.
    virtual void CreateManager()
    {
        if (!m_manager)
            m_manager = KvLogFileManager::Create<KvLogFileManager>(kDefaultKeepCount, kDefaultSizeLimit,
                                                                    m_extension, m_folderName);
    }

    // Drops the manager; the next open or rotation scans the folder again
    // with the settings of then.
    void ResetManager()
    {
        Guard guard(this->m_lock);
        ResetManagerLocked();
    }

    // The manager now in use (null before the first open or after a reset).
    CRefCountPtr<KvLogFileManager> GetManager()
    {
        Guard guard(this->m_lock);
        return m_manager;
    }

protected:
    // The open file is no longer at its path (its folder moved away, or
    // removed and made anew; the file deleted or replaced; a link of
    // root's changed): the line goes where the path leads now, to the file
    // a new delivery would write, the folder scanned again (and made when
    // it is missing). Where none can be opened, the open file is written on.
    void ReopenIfMoved() override
    {
        if (!this->m_stream.IsOpen() || this->m_stream.IsStillAtItsPath())
            return;
        const CRefCountPtr<KvLogFileManager> previous = m_manager;
        ResetManagerLocked();
        EnsureManager();
        if (m_manager) {
            const CStringA path = m_manager->GetCurrentFilePath();
            if (this->OpenPathInstead(path)) {
                m_currentPath = path;
                m_manager->SetFileInUse(path);
                return;
            }
        }
        m_manager = previous;
    }

    // CreateManager, then tell the new manager which file is open.
    void EnsureManager()
    {
        const bool had = static_cast<bool>(m_manager);
        CreateManager();
        if (!had && m_manager && this->m_stream.IsOpen())
            m_manager->SetFileInUse(m_currentPath);
    }

    CRefCountPtr<KvLogFileManager> m_manager;
    CStringA m_currentPath;
    CStringA m_folderName;
    CStringA m_extension;

private:
    void ResetManagerLocked() { m_manager = nullptr; }

    bool OpenNext()
    {
        m_openFailed = !this->OpenPath(m_currentPath, false);
        if (m_openFailed)
            return false;
        m_manager->SetFileInUse(m_currentPath);
        return true;
    }

    bool m_openFailed = false;
};

}  // namespace Error
