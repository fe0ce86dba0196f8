// One registry hive kept in one text file. Readers see the file as it is on
// disk: it is read again whenever it changed (another process, a hand edit).
// A change is made under an advisory lock (RegistryLock.h: "<file>.lock",
// which only this user may open, waited for within a bound) on the file as
// it is then, and written to a temporary file in the same folder that
// is renamed into place, so readers never see half a file and concurrent
// writers never lose each other's changes. The threads of a process read
// one shared copy of the hive last read, looking at the file outside any
// lock: a reader waits for no other reader, nor for a change being written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/RegistryText.h"
#include "platform/registry/RegistryTree.h"
#include "platform/fs/FileStamp.h"

namespace Platform {

class RegistryFile {
public:
    // `rootName` starts every section written; `roots` are the section roots
    // accepted when reading. Folders made for a new file get `folderMode`, a
    // new file `fileMode`; a rewritten file keeps its mode, owner and group.
    RegistryFile(std::string rootName, std::vector<RegistryTextRoot> roots, mode_t folderMode, mode_t fileMode);

    using Reader = std::function<LONG(const RegistryTree&)>;
    // Sets `changed` when the tree must be written.
    using Changer = std::function<LONG(RegistryTree&, bool& changed)>;

    // Runs `reader` on the hive in the file at `path`; ERROR_BADDB for a damaged
    // file, another error when it cannot be read.
    LONG Read(const std::string& path, const Reader& reader);
    // Runs `changer` on the hive as it is on disk and writes the result back.
    // Nothing is written when it fails or changes nothing.
    LONG Change(const std::string& path, const Changer& changer);

private:
    // The hive as one reading of the file found it; never changed once made.
    struct Snapshot {
        std::string path;
        FileStamp stamp;
        LONG status = 0;  // ERROR_SUCCESS, or why the file could not be used
        RegistryTree tree;
    };

    // The hive in memory, read again when the file is not the one it was
    // read from (looked at before the lock is taken).
    std::shared_ptr<const Snapshot> Current(const std::string& path);
    // Reads the file whose stamp is `stamp`. Called with the lock held.
    std::shared_ptr<const Snapshot> Load(const std::string& path, const FileStamp& stamp, int statError);
    LONG WriteFile(const std::string& path, const RegistryTree& tree);
    void Report(const std::string& path, const std::string& message);

    const std::string m_rootName;
    const std::vector<RegistryTextRoot> m_roots;
    const mode_t m_folderMode;
    const mode_t m_fileMode;

    std::mutex m_changeLock;  // held for a whole change
    std::mutex m_lock;        // held to take or replace the snapshot
    std::shared_ptr<const Snapshot> m_snapshot;
    std::mutex m_reportLock;
    std::string m_lastReport;
};

}  // namespace Platform
