// Packs a list of files into one zip archive (deflated entries), adding to
// the archive when it exists already. The administration program zips the
// log files it mails to support with it.
#pragma once

#include <vector>

#include "platform/win32/CStringT.h"

class KvZipPacker {
public:
    // With `keepPaths` each entry is named by the path as added (without a
    // leading '/', which a zip entry name may not have); without it by the
    // file name alone.
    explicit KvZipPacker(const char* zipPath, bool keepPaths = true);
    KvZipPacker(const KvZipPacker&) = delete;
    KvZipPacker& operator=(const KvZipPacker&) = delete;
    virtual ~KvZipPacker();

    void AddFile(const char* path);
    // A file opened already (a copy of `fd` is kept): read from its start,
    // named by `path`, which is not opened again.
    void AddFile(const char* path, int fd);

    // Packs every added file, in order; 0 on success. Failures raise
    // Error::KvExceptionText; the archive is closed in every case, and the
    // entries finished before the failure stay in it.
    int Pack();

    // The entry name a path gets.
    CStringA EntryName(const CStringA& path) const;

private:
    CStringA m_zipPath;
    bool m_keepPaths;
    std::vector<CStringA> m_files;
    std::vector<int> m_fds;  // per file: its descriptor, or -1 to open it by its path
};
