// The statistics service: applies the statistics settings the processing
// library passes with every message, moves to a new file after midnight and
// writes the rows. One object per process, shared by every caller.
#pragma once

#include "platform/com/ObjectRoot.h"
#include "sink/CStatisticsFile.h"
#include "sink/KvDateValue.h"
#include "sink/ServiceInterfaces.h"

class CStatisticsFileImpl : public CComObjectRootEx<CComMultiThreadModel>, public IStatisticsFile {
public:
    KV_COM_INTERFACES(IStatisticsFile)

    // Opens today's file and remembers today.
    HRESULT FinalConstruct();

    // A null value is written as an empty field.
    HRESULT WriteEntry(const char* subject, const char* dateTime, const char* sender, const char* recipients,
                       const char* messageSize, const char* attachmentsCount, const char* attachments,
                       const char* direction, const char* rulesApplied) override;
    // Each setter reopens the file when the value changes.
    void SetDaysToKeep(int days) override;
    void SetEnabled(bool enabled) override;
    HRESULT SetFolder(const char* folder) override;
    HRESULT SetSeparator(const char* separator) override;
    void CheckNewDay() override;

    // The writer behind the service.
    CStatisticsFile& GetFile() { return m_file; }

private:
    // Rescan, reopen (appending on the same day), clean up old files.
    void Reopen();

    CStatisticsFile m_file;
    KvDateValue m_lastDay;
};
