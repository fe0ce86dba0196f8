// The dated, numbered files of one log folder: which file to write now,
// what the next one is called, and which old ones go.
#pragma once

#include <ctime>
#include <vector>

#include "base/CRefCountedT.h"
#include "base/KvFsPathT.h"
#include "sink/KvLogFileDesc.h"

namespace Error {

class KvLogFileManager : public CRefCountedT<SingleThreadedModel> {
public:
    // The folder `folderName` beside this module's file.
    KvLogFileManager(int keepCount, DWORD sizeLimit, const char* extension, const char* folderName);
    KvLogFileManager(const char* folderPath, int keepCount, DWORD sizeLimit, const char* extension);
    ~KvLogFileManager() override;

    // Lists the folder (created when missing, unless `makeFolder` is false).
    // Not run by the constructor, so a derived manager's name format
    // applies: use Create.
    void Scan(bool makeFolder = true);

    template <class Manager, class... Args>
    static Manager* Create(Args&&... args)
    {
        auto* manager = new Manager(std::forward<Args>(args)...);
        manager->Scan();
        return manager;
    }

    // "2026.12.14_00001.txt": local date of `time`, number, extension.
    virtual CStringA FormatFileName(time_t time, int number) const;
    // Reads year, month, day and number from a file title (name without
    // extension); false when the name is none of ours.
    virtual bool ParseFileName(const char* title, int& year, int& month, int& day, int& number) const;

    // The newest file when it is today's and below the size limit, else a
    // new name (NewFilePath).
    CStringA GetCurrentFilePath();
    // The file GetCurrentFilePath would give now, with nothing recorded or
    // deleted: what "KvSmtpSvc check" opens.
    CStringA FileToWrite() const;
    // Names the next file of today, records it and trims the list to the
    // keep count.
    CStringA NewFilePath();
    // Deletes the oldest files while more than the keep count are listed
    // (a negative count keeps all); the file in use is never deleted.
    void DeleteOldFiles();
    // Whether the file at `path` carries today's date in its name.
    bool IsOfToday(const char* path) const;
    static bool IsToday(time_t time);

    // The file the writer has open: DeleteOldFiles leaves it alone.
    void SetFileInUse(const char* path) { m_fileInUse = path ? path : ""; }

    const KvFsPathA& GetFolder() const { return m_folder; }
    int GetKeepCount() const { return m_keepCount; }
    DWORD GetSizeLimit() const { return m_sizeLimit; }
    const CStringA& GetExtension() const { return m_extension; }
    const std::vector<KvLogFileDesc>& GetFiles() const { return m_files; }

protected:
    // The newest file when it is today's and below the size limit; null
    // when a new one is due.
    const KvLogFileDesc* ReusableFile() const;
    // The name of today's next file at `now`, and its number.
    CStringA NextFilePath(time_t now, int& number) const;

    std::vector<KvLogFileDesc> m_files;
    KvFsPathA m_folder;
    int m_keepCount;
    DWORD m_sizeLimit;
    CStringA m_extension;
    CStringA m_fileInUse;
};

}  // namespace Error
