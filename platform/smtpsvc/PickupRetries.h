// When a pickup file the next hop could not take for now is tried again: a
// delay that starts at a minute and doubles with each failure up to an
// hour, so a file that keeps failing is neither sent after every message
// nor given up. The delays are kept in the file ".deferred" of the pickup
// folder, which the processes draining the folder (root's and the service
// user's) share under the lock file ".deferred.lock" (the folder's group,
// mode 0660: no other user may take it), waited for at most kLockWait in
// all by one run: the note is made with the folder's group and mode 0660
// and replaced whole, never rewritten in place, through the folder's
// descriptor (InstallFolder.h). What else is found at its name
// (a link, a FIFO, a hard link, another user's file, a file past its cap)
// is never followed, waited on or read: it is reported and a new note
// replaces it. A note that cannot be read or written is reported; the
// delays of this process hold meanwhile: one object lives as long as the
// run (or the resident service), and while the lock is held elsewhere it
// still reads the note (replaced whole, it is never seen half written) and
// keeps its own changes until it can write them. A file delivered, set
// aside or gone loses its entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/InstallFolder.h"
#include "platform/smtpsvc/LockWaitBudget.h"

namespace SmtpSvc {

class PickupRetries {
public:
    struct Entry {
        int64_t due;    // seconds since the epoch
        int64_t delay;  // seconds, from 1
    };
    using Entries = std::map<std::string, Entry>;
    // The note's text: "<due> <delay> <name>" per line, the name escaped
    // (NameText.h) and no path. A line that is no entry is passed over, its
    // number (from 1) put in `damaged`: the entries after it still count.
    static Entries ParseNote(std::string_view text, std::vector<size_t>* damaged = nullptr);
    static std::string FormatNote(const Entries& entries);

    static constexpr std::chrono::seconds kFirstDelay{60};
    static constexpr std::chrono::seconds kLongestDelay{3600};
    // The longest wait for the note's lock in one run (or one pass of the
    // resident service), however many files it defers: past it this
    // process's delays hold, and it goes on.
    static constexpr std::chrono::milliseconds kLockWait = LockWaitBudget::kRunBound;

    // `report` gets a line for each problem with the shared note. The lock
    // is waited for within `lockWait` (the caller's run shares it; without
    // one, kLockWait for this object).
    explicit PickupRetries(std::string folder, std::function<void(const std::string&)> report = {},
                           LockWaitBudget* lockWait = nullptr);
    PickupRetries(const PickupRetries&) = delete;
    PickupRetries& operator=(const PickupRetries&) = delete;

    // Reads the state of the folder: IsDue answers from it.
    void Load();
    // False while the file's delay runs.
    bool IsDue(const std::string& name) const;
    // The file failed for now: its next delay, which is noted.
    std::chrono::seconds Deferred(const std::string& name);
    // The file was delivered or set aside.
    void Forget(const std::string& name);

private:
    // Changes the shared state under its lock, then keeps the new one; the
    // state file is made only with `create`.
    template <class Change>
    void Update(bool create, Change change);
    // Without the lock: the note as it is now, with this process's changes
    // that are not in it yet, and `change` kept for the note.
    template <class Change>
    void UpdateUnlocked(const Platform::InstallFolder& folder, Change change);
    // `change` made to `entries` and kept for the note.
    template <class Change>
    void ChangeUnwritten(Entries& entries, Change change);
    // What differs from `before` in `after`, kept for the note.
    void NoteUnwritten(const Entries& before, const Entries& after);
    // This process's changes not written yet put into `entries`.
    void ApplyUnwritten(Entries& entries) const;
    // An entry of the note within the longest delay.
    static Entry Bounded(Entry entry);

    std::string m_folder;
    std::function<void(const std::string&)> m_report;
    LockWaitBudget m_ownLockWait{kLockWait};
    LockWaitBudget* m_lockWait;
    Entries m_entries;
    // Changes made while the note could not be written: an entry, or none
    // for one forgotten.
    std::map<std::string, std::optional<Entry>> m_unwritten;
};

}  // namespace SmtpSvc
