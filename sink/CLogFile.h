// The sink's log: daily numbered files "Logs/2026.12.14_00001.txt" beside
// the sink library, each starting with a header that names the version,
// lines starting with local date, time and thread id.
#pragma once

#include "base/CRefCountedT.h"
#include "sink/KvLogFileManagedT.h"

class CLogFile : public Error::KvLogFileManagedT<FreeThreadedModel>, public CRefCountedT<SingleThreadedModel> {
public:
    static constexpr int kDefaultDaysToKeep = 30;

    CLogFile();

    CStringA GetHeader() override;
    // "14.12.2026 05:50:59 1a2b " : local time and the calling thread's id.
    CStringA GetLinePrefix() override;
    // Information lines carry a blank where error lines say "Error: ".
    CStringA GetInfoTag() override { return CStringA(" "); }
    void CreateManager() override;
    // The manager of the log's folder ("Logs" beside the sink), not scanned
    // yet: the one the log writes through, and the one the installation
    // check asks which file that is.
    static Error::KvLogFileManager* NewManager(int keepCount);
    // Deletes the oldest files beyond the number kept (when a manager exists).
    virtual void DeleteOldFiles();

    // Stored only: writing goes on either way.
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // Number of files kept (the setting is called days, it counts files).
    int GetDaysToKeep() const { return m_daysToKeep; }
    void SetDaysToKeep(int days) { m_daysToKeep = days; }

    // The edition line of the header: the server edition's name when the
    // machine has one, else empty.
    static CStringA GetServerEditionText();

protected:
    // A text of several lines goes on one line, its line breaks made
    // separators (a code must not run into the text after it).
    void WriteInfoLine(const char* text) override;
    void WriteErrorLine(const char* text) override;

private:
    bool m_enabled = true;
    int m_daysToKeep = kDefaultDaysToKeep;
};
