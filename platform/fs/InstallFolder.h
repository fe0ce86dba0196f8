// Files in folders that another user may write (the service user's Logs,
// Statistics, Archive, Temp, Pickup and the pid file's folder), handled
// through descriptors, so that a process with more rights than that user
// (root) never follows a link there, never waits on a FIFO or a device there,
// never sets an owner or a mode by name, and never reads more than it
// expects. Every caller that writes into such a folder goes through here:
//
// - A folder is opened one name at a time from the start of its path, each
//   O_DIRECTORY|O_NOFOLLOW, and what lies below it is reached the same way.
//   A link on the way is judged by who can change it: it is followed only
//   where nobody but root and this process's user may write its folder (the
//   installation folder, /var, /run) or the folder is theirs and sticky
//   and the link is theirs; in a folder another user may write or owns
//   (the service's folders) it is refused. Every path of a folder or of a
//   file in one (a pid file, say) that such a process uses goes through
//   Open or OfFile.
// - A folder named by an absolute path is walked once per process (and
//   user): its descriptor, and those of the folders above it, are kept, and
//   a later path below one of them is walked on from there. A kept folder is
//   used only while its whole path, links followed as the walk follows
//   them, still leads to it; one removed, renamed, replaced or moved away
//   and made anew behind a link, or below a folder renamed, is walked again.
// - A file or folder is made O_EXCL (mkdirat) with O_NOFOLLOW|O_NONBLOCK,
//   and its owner and mode are set on its descriptor (fchown, fchmod).
// - An existing file is used only when it is a regular file with one link,
//   owned by this process's user or by the folder's owner; an existing
//   folder only when it is a real folder owned by one of them.
// - A file is read with a cap on its size, and replaced whole through a new
//   file renamed into place: the name is replaced, never what it led to.
//
// On failure the descriptor is invalid (or the call false), errno says why
// (ELOOP: a link; ENXIO: a FIFO without a reader; EINVAL: no regular file;
// EISDIR: a folder; EMLINK: more than one link; EPERM: another owner; EFBIG:
// past the cap; ENOENT: missing) and `error` says it in words naming the path.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// One descriptor, closed with the object.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Who a file or folder made here belongs to.
enum class MadeFor {
    Process,  // the process's user and group, as the kernel made it
    Folder,   // the folder's group, and its owner too when root makes it: the service and root share it
};

struct Making {
    mode_t mode = 0600;  // set after the owner (a change of owner may clear mode bits)
    MadeFor owner = MadeFor::Folder;
};

// A folder held open by its descriptor. `Path()` only names it in messages.
class InstallFolder {
public:
    InstallFolder() = default;

    // The folder `osPath` (file-system form), its last component not followed.
    static InstallFolder Open(const std::string& osPath, std::string& error);
    // The same, made (its last component only) with `making` when missing.
    static InstallFolder OpenOrMake(const std::string& osPath, const Making& making, std::string& error);
    // The folder that holds the file `osPath`, opened as Open does; `name`
    // gets the file's name in it.
    static InstallFolder OfFile(const std::string& osPath, std::string& name, std::string& error);

    // The folder `name` (one component) in this one; made with `making` when missing.
    InstallFolder Sub(const std::string& name, std::string& error) const;
    InstallFolder SubOrMake(const std::string& name, const Making& making, std::string& error) const;

    // A new file `name` (O_EXCL; errno EEXIST when the name is taken), open
    // for `access` (O_WRONLY or O_RDWR, O_APPEND allowed).
    UniqueFd CreateFile(const std::string& name, int access, const Making& making, std::string& error) const;
    // The existing file `name` (regular, one link, owned by this process's
    // user or the folder's owner), open for `access` (O_RDONLY, O_WRONLY or
    // O_RDWR, O_APPEND allowed; never truncated by the open).
    UniqueFd OpenFile(const std::string& name, int access, std::string& error) const;
    // OpenFile, or CreateFile when there is none; `made` says which.
    UniqueFd OpenOrCreateFile(const std::string& name, int access, const Making& making, std::string& error,
                              bool* made = nullptr) const;
    // The file `name` whole, read as OpenFile opens it; false past `cap` bytes.
    bool ReadFile(const std::string& name, size_t cap, std::string& bytes, std::string& error) const;
    // Replaces `name` whole by `bytes`: a new file made as CreateFile does,
    // written, synced and renamed over the name (a link there is replaced,
    // not followed).
    bool ReplaceFile(const std::string& name, std::string_view bytes, const Making& making, std::string& error) const;

    int Fd() const { return m_fd ? m_fd->Get() : -1; }
    const std::string& Path() const { return m_path; }
    uid_t Owner() const { return m_owner; }
    gid_t Group() const { return m_group; }
    explicit operator bool() const { return m_fd && *m_fd; }

private:
    InstallFolder(std::shared_ptr<const UniqueFd> fd, std::string path, uid_t owner, gid_t group);
    InstallFolder(UniqueFd fd, std::string path, uid_t owner, gid_t group);
    std::string PathOf(const std::string& name) const;
    bool IsTrustedOwner(uid_t owner) const;
    // Sets owner and mode on `fd` as `making` says; false with errno.
    bool Adopt(int fd, const Making& making) const;

    std::shared_ptr<const UniqueFd> m_fd;  // shared with the folders kept for the process
    std::string m_path;
    uid_t m_owner = static_cast<uid_t>(-1);
    gid_t m_group = static_cast<gid_t>(-1);
};

// Whether the link `name` in the folder `folderFd` may be followed: nobody
// but root and this process's user can change it (see above).
bool MayFollowLink(int folderFd, const std::string& name);

// How many times this process walked a path from "/" (not from a folder it
// kept): what tests count.
unsigned long FolderWalksFromRoot();

// Writes all of `bytes` to `fd`; false with errno (EIO for a write of
// nothing) when that fails.
bool WriteAll(int fd, std::string_view bytes);

// Reads `fd` from where it stands to its end; false with errno EFBIG when
// there are more than `cap` bytes (nothing past cap + 1 is read).
bool ReadCapped(int fd, size_t cap, std::string& bytes);

}  // namespace Platform
