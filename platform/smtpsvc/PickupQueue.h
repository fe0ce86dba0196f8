// The pickup folder as a queue: messages that were dropped there (files in
// the pickup file format, PickupFile.h) are taken one at a time. A file is
// claimed by renaming it to a hidden name that carries this process's id, so
// two programs draining the folder never take the same file; a claim that
// is given up, or left behind by a process that no longer runs, goes back
// under its own name.
//
// Held copies (PickupFile.h) of a process that no longer runs are set aside
// as "<name>.orphaned": the mail server delivers their message again. Set
// aside files are deleted some days later.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/InstallFolder.h"

namespace SmtpSvc {

class PickupQueue {
public:
    // The folder is opened once, as InstallFolder::Open opens it; every
    // file of it is reached through that descriptor.
    explicit PickupQueue(const std::string& folder);

    // A held copy set aside: its new name, and the process it was held by;
    // with `error`, it could not be set aside and is still under `name`.
    struct Orphan {
        std::string name;
        pid_t process;
        std::string error;
    };
    struct Listing {
        std::vector<std::string> waiting;  // the pickup files, oldest first
        std::vector<Orphan> orphans;       // the held copies set aside now
    };
    // The folder's housekeeping and its pickup files in one look at it:
    // claims left by processes that are gone become pickup files again and
    // are among those waiting; held copies left by processes that are gone
    // are set aside; what was set aside longer than `keepSetAside` ago is
    // deleted.
    Listing List(std::chrono::seconds keepSetAside) const;

    // The largest pickup file read: the registry value kLargestFileValue
    // (megabytes, REG_DWORD under the service's key), else 64 MB: above any
    // message serve takes by default, and within the memory bound of a
    // message. A larger file is set aside unread.
    static constexpr const char* kLargestFileValue = "MaxPickupFileSize";
    static size_t LargestFile();
    // A copy a sink made in place of a message this process took (a held
    // copy) is read up to this size at least: it is that message's own, and
    // refusing it would leave the message undelivered on every try.
    static constexpr size_t kLargestHeldCopy = size_t(1024) << 20;

    // Renames the file (a name from List) to this process's claim; false when
    // another process took it first. A name too long for the claim's longer
    // one is claimed under a shortened one (its ".eml" kept): a claim left
    // by a process that is gone comes back under that shortened name.
    bool Claim(const std::string& name, std::string& claimed) const;
    // Gives a claim back under its file's own name, or, when a file of that
    // name was dropped meanwhile, under another free one as SetAside
    // chooses it (without a suffix): the name it is under now (`claimed`
    // when none was free).
    std::string Release(const std::string& claimed, const std::string& name) const;
    // Deletes a claimed file whose message was delivered.
    void Remove(const std::string& claimed) const;
    // Keeps a claimed file out of the queue as "<name><suffix>" (or, when
    // that is taken, another free name: SetAsideName, tried a bounded
    // number of times; a file kept before is never replaced): one that
    // cannot be used (kBadSuffix) or that the next hop refused for good
    // (kRefusedSuffix), for the administrator to look at. Its name as kept
    // in `kept`; else false with the reason, and the file is still claimed.
    static constexpr const char* kBadSuffix = ".bad";
    static constexpr const char* kRefusedSuffix = ".refused";
    bool SetAside(const std::string& claimed, const std::string& name, const char* suffix, std::string& kept,
                  std::string& error) const;

    // Replaces the claimed file by `bytes` (written whole under another
    // name, then renamed over it), keeping its mode and group; false with
    // the reason.
    bool Rewrite(const std::string& claimed, std::string_view bytes, std::string& error) const;
    // Keeps `bytes` out of the queue under a name as SetAside chooses it,
    // with the mode and group of the claimed file: its name in `kept`,
    // else false with the reason.
    bool Keep(const std::string& claimed, const std::string& name, const char* suffix, std::string_view bytes,
              std::string& kept, std::string& error) const;

    // A file of the folder (a name from List or Claim, the kernel's own
    // bytes) opened for reading: never through a link, never waiting on a
    // FIFO; -1 with errno set.
    int OpenFile(const std::string& name) const;
    // What the name is (a link is not followed); false with errno set.
    bool Examine(const std::string& name, struct stat& st) const;

private:
    // Renames `source` to "<name><suffix>", or to another free name when
    // that is taken (SetAsideName). Its name in `kept`; false with the
    // reason (also when no name was free).
    bool MoveKept(const std::string& source, const std::string& name, const char* suffix, std::string& kept,
                  std::string& error) const;

    Platform::InstallFolder m_folder;
};

}  // namespace SmtpSvc
