#include "platform/fs/InstallFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

bool IsOneName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// What each refusal means, in words.
constexpr struct {
    int code;
    const char* text;
} kRefusals[] = {
    {ELOOP, "is a symbolic link, which is not followed"},
    {EINVAL, "is not a regular file (a FIFO, a device or a socket is not used)"},
    {ENXIO, "is a FIFO, a socket or a device, which is not used"},
    {EMLINK, "has more than one link (a hard link is not used)"},
    {EPERM, "belongs to another user, and is not used"},
    {EFBIG, "is larger than expected, and is not read"},
    {EISDIR, "is a folder, not a file"},
};

// `what` of `path` failed with `code`: errno and the words set, false returned.
bool Fail(std::string& error, const std::string& path, const char* what, int code)
{
    error = "\"" + path + "\" " + (*what ? std::string(what) + ": " : std::string()) + std::strerror(code);
    for (const auto& refusal : kRefusals)
        if (refusal.code == code)
            error = "\"" + path + "\" " + refusal.text;
    errno = code;
    return false;
}

int OpenFolderAt(int parent, const std::string& name)
{
    int fd;
    do
        fd = ::openat(parent, name.c_str(), kFolderFlags);
    while (fd < 0 && errno == EINTR);
    // A folder named as a link fails with ENOTDIR under O_DIRECTORY|O_NOFOLLOW.
    if (fd < 0 && errno == ENOTDIR) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
    }
    return fd;
}

// Links followed on one way to a folder, as the kernel allows.
constexpr int kMostLinks = 40;

std::atomic<unsigned long> g_walksFromRoot{0};

int WalkToFolder(int base, const std::string& path, int& linksLeft);

// The link `name` in `parent` may be followed when nobody but root and this
// process's user can change it: its folder is theirs and nobody else may
// write it, or the folder is theirs and sticky and the link is theirs too
// (nobody else may replace it there; the owner of a sticky folder may
// replace any name in it). Inside a folder another user may write or owns
// it never is.
bool LinkMayBeFollowed(int parent, const std::string& name)
{
    struct stat folder {}, link {};
    if (::fstat(parent, &folder) != 0 || ::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return false;
    const auto ours = [](uid_t owner) { return owner == 0 || owner == ::geteuid(); };
    if (!ours(folder.st_uid))
        return false;
    const bool writableByOthers = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !writableByOthers || ((folder.st_mode & S_ISVTX) && ours(link.st_uid));
}

// The folder `name` in `parent`: a link there followed only as
// LinkMayBeFollowed allows, and what it leads to walked the same way.
int OpenFolderFollowing(int parent, const std::string& name, int& linksLeft)
{
    const int fd = OpenFolderAt(parent, name);
    if (fd >= 0 || errno != ELOOP)
        return fd;
    if (linksLeft <= 0 || !LinkMayBeFollowed(parent, name)) {
        errno = ELOOP;
        return -1;
    }
    --linksLeft;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(parent, name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
        errno = length < 0 ? errno : ENAMETOOLONG;
        return -1;
    }
    return WalkToFolder(parent, std::string(target, static_cast<size_t>(length)), linksLeft);
}

// The folder `path` (absolute, or relative to `base`), one name at a time,
// each link on the way judged by who can change it.
int WalkToFolder(int base, const std::string& path, int& linksLeft)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (path.front() == '/')
        g_walksFromRoot.fetch_add(1, std::memory_order_relaxed);
    UniqueFd current(::openat(path.front() == '/' ? AT_FDCWD : base, path.front() == '/' ? "/" : ".",
                              kFolderFlags & ~O_NOFOLLOW));
    size_t at = 0;
    while (current && at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        current.Reset(OpenFolderFollowing(current.Get(), name, linksLeft));
    }
    return current.Release();
}

// The folder `name` below `parent`, opened as OpenFolderFollowing does, and
// what it is; false with `error` naming `path`.
bool OpenSubFolder(int parent, const std::string& name, const std::string& path, UniqueFd& fd, struct stat& st,
                   std::string& error)
{
    int linksLeft = kMostLinks;
    fd.Reset(OpenFolderFollowing(parent, name, linksLeft));
    if (!fd)
        return Fail(error, path, "cannot be opened as a folder", errno);
    if (::fstat(fd.Get(), &st) != 0)
        return Fail(error, path, "cannot be examined", errno);
    return true;
}

// The names of an absolute path without "..", in order; false for any other
// path (walked afresh each time: what ".." means depends on the links).
bool NamesOfAbsolutePath(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    if (path.empty() || path.front() != '/')
        return false;
    for (size_t at = 1; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    return true;
}

// The folders this process walked from "/", kept open by their descriptors
// (by path, for the user that walked them: the link rule depends on who
// asks), so that the log, statistics and pickup folders are walked once and
// not again for every file. A kept folder is taken only while its whole
// path still leads to it, each name in the folder above, links followed as
// the walk follows them: one removed, renamed or replaced meanwhile, one
// moved away and made anew behind a link, and every folder below a renamed
// one are walked again from the last folder that still holds.
class KeptFolders {
public:
    // The folder `names` (below "/") and what it is now; null with errno.
    std::shared_ptr<const UniqueFd> Walk(const std::vector<std::string>& names, struct stat& st)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const uid_t user = ::geteuid();
        if (user != m_user) {
            m_folders.clear();  // another user's descriptors are let go
            m_user = user;
        }
        std::vector<std::string> paths{"/"};
        for (const std::string& name : names)
            paths.push_back(paths.back() == "/" ? "/" + name : paths.back() + "/" + name);

        size_t done = 0;
        std::shared_ptr<const UniqueFd> current;
        bool fresh = false;  // `st` describes `current`
        if (const auto root = m_folders.find("/"); root != m_folders.end()) {
            current = root->second.fd;
            for (; done < names.size(); ++done) {
                const auto kept = m_folders.find(paths[done + 1]);
                if (kept == m_folders.end())
                    break;
                struct stat now {};
                if (!StillLeadsTo(current->Get(), names[done], kept->second, now)) {
                    Forget(paths[done + 1]);
                    break;
                }
                current = kept->second.fd;
                st = now;
                fresh = true;
            }
        } else {
            auto opened = std::make_shared<const UniqueFd>(::open("/", kFolderFlags & ~O_NOFOLLOW));
            if (!*opened)
                return nullptr;
            m_folders["/"] = {opened, 0, 0};
            current = std::move(opened);
        }
        if (done == 0)
            g_walksFromRoot.fetch_add(1, std::memory_order_relaxed);
        int linksLeft = kMostLinks;
        for (; done < names.size(); ++done) {
            auto next = std::make_shared<const UniqueFd>(OpenFolderFollowing(current->Get(), names[done], linksLeft));
            if (!*next || ::fstat(next->Get(), &st) != 0)
                return nullptr;
            fresh = true;
            if (m_folders.size() < kMostKept)
                m_folders[paths[done + 1]] = {next, st.st_dev, st.st_ino};
            current = std::move(next);
        }
        if (!fresh && ::fstat(current->Get(), &st) != 0)
            return nullptr;
        return current;
    }

private:
    struct Kept {
        std::shared_ptr<const UniqueFd> fd;
        dev_t device;  // the folder's own, whatever link its name was
        ino_t inode;
    };
    static constexpr size_t kMostKept = 256;

    // Whether `name` in `parent` still leads to the folder `kept`; `now`
    // gets what it leads to. A link is followed only where the walk would
    // follow it, and what it leads to is only looked at, never opened: the
    // kernel may follow a link there that the walk would refuse, but then
    // the answer is the folder already kept or none.
    static bool StillLeadsTo(int parent, const std::string& name, const Kept& kept, struct stat& now)
    {
        if (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(now.st_mode) && (!LinkMayBeFollowed(parent, name) || ::fstatat(parent, name.c_str(), &now, 0) != 0))
            return false;
        return S_ISDIR(now.st_mode) && now.st_dev == kept.device && now.st_ino == kept.inode;
    }

    // `path` and every folder kept below it.
    void Forget(const std::string& path)
    {
        m_folders.erase(path);
        const std::string below = path + "/";
        for (auto it = m_folders.lower_bound(below); it != m_folders.end() && it->first.rfind(below, 0) == 0;)
            it = m_folders.erase(it);
    }

    std::mutex m_lock;
    uid_t m_user = static_cast<uid_t>(-1);
    std::map<std::string, Kept> m_folders;
};

KeptFolders& Kept()
{
    static KeptFolders* const kept = new KeptFolders;  // never destroyed: used until the process ends
    return *kept;
}

std::atomic<unsigned> g_replaceNumber{0};

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

InstallFolder::InstallFolder(std::shared_ptr<const UniqueFd> fd, std::string path, uid_t owner, gid_t group)
    : m_fd(std::move(fd)), m_path(std::move(path)), m_owner(owner), m_group(group)
{
}

InstallFolder::InstallFolder(UniqueFd fd, std::string path, uid_t owner, gid_t group)
    : InstallFolder(std::make_shared<const UniqueFd>(std::move(fd)), std::move(path), owner, group)
{
}

std::string InstallFolder::PathOf(const std::string& name) const
{
    return m_path == "/" ? "/" + name : m_path + "/" + name;
}

bool InstallFolder::IsTrustedOwner(uid_t owner) const
{
    return owner == ::geteuid() || owner == m_owner;
}

bool InstallFolder::Adopt(int fd, const Making& making) const
{
    if (making.owner == MadeFor::Folder) {
        struct stat made {};
        if (::fstat(fd, &made) != 0)
            return false;
        if (::geteuid() == 0) {
            if (::fchown(fd, m_owner, m_group) != 0)
                return false;
        } else if (made.st_gid != m_group && ::fchown(fd, static_cast<uid_t>(-1), m_group) != 0) {
            // Not a member of the folder's group: it stays the process's.
        }
    }
    return ::fchmod(fd, making.mode) == 0;
}

InstallFolder InstallFolder::Open(const std::string& osPath, std::string& error)
{
    struct stat st {};
    std::vector<std::string> names;
    if (NamesOfAbsolutePath(osPath, names)) {
        std::shared_ptr<const UniqueFd> fd = Kept().Walk(names, st);
        if (!fd) {
            Fail(error, osPath, "cannot be opened as a folder", errno);
            return {};
        }
        return InstallFolder(std::move(fd), osPath, st.st_uid, st.st_gid);
    }
    int linksLeft = kMostLinks;
    UniqueFd fd(WalkToFolder(AT_FDCWD, osPath, linksLeft));
    if (!fd) {
        Fail(error, osPath, "cannot be opened as a folder", errno);
        return {};
    }
    if (::fstat(fd.Get(), &st) != 0) {
        Fail(error, osPath, "cannot be examined", errno);
        return {};
    }
    return InstallFolder(std::move(fd), osPath, st.st_uid, st.st_gid);
}

InstallFolder InstallFolder::OpenOrMake(const std::string& osPath, const Making& making, std::string& error)
{
    std::string name;
    InstallFolder parent = OfFile(osPath, name, error);
    if (!parent) {
        // The path itself may be "/" or end in a slash: opened as it is.
        return name.empty() ? Open(osPath, error) : InstallFolder();
    }
    InstallFolder folder = parent.SubOrMake(name, making, error);
    if (folder)
        folder.m_path = osPath;
    return folder;
}

InstallFolder InstallFolder::OfFile(const std::string& osPath, std::string& name, std::string& error)
{
    std::string path = osPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsOneName(name)) {
        name.clear();
        Fail(error, osPath, "names no file in a folder", EINVAL);
        return {};
    }
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return Open(folder, error);
}

InstallFolder InstallFolder::Sub(const std::string& name, std::string& error) const
{
    const std::string path = PathOf(name);
    if (!IsOneName(name)) {
        Fail(error, path, "is no name of a folder in a folder", EINVAL);
        return {};
    }
    UniqueFd fd;
    struct stat st {};
    if (!OpenSubFolder(Fd(), name, path, fd, st, error))
        return {};
    if (!IsTrustedOwner(st.st_uid)) {
        Fail(error, path, "", EPERM);
        return {};
    }
    return InstallFolder(std::move(fd), path, st.st_uid, st.st_gid);
}

InstallFolder InstallFolder::SubOrMake(const std::string& name, const Making& making, std::string& error) const
{
    const std::string path = PathOf(name);
    if (!IsOneName(name)) {
        Fail(error, path, "is no name of a folder in a folder", EINVAL);
        return {};
    }
    // Made owner-only; owner and mode are set once it is open.
    const bool made = ::mkdirat(Fd(), name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        Fail(error, path, "cannot be made", errno);
        return {};
    }
    UniqueFd fd;
    struct stat st {};
    if (!OpenSubFolder(Fd(), name, path, fd, st, error))
        return {};
    // Only a folder this process made gets owner and mode: one put in its
    // place meanwhile is used as found, when its owner may be trusted.
    if (made && st.st_uid == ::geteuid()) {
        if (!Adopt(fd.Get(), making)) {
            Fail(error, path, "cannot be given its owner and mode", errno);
            return {};
        }
        if (::fstat(fd.Get(), &st) != 0) {
            Fail(error, path, "cannot be examined", errno);
            return {};
        }
    } else if (!IsTrustedOwner(st.st_uid)) {
        Fail(error, path, "", EPERM);
        return {};
    }
    return InstallFolder(std::move(fd), path, st.st_uid, st.st_gid);
}

UniqueFd InstallFolder::CreateFile(const std::string& name, int access, const Making& making, std::string& error) const
{
    const std::string path = PathOf(name);
    if (!IsOneName(name)) {
        Fail(error, path, "is no name of a file in a folder", EINVAL);
        return {};
    }
    const int flags = (access & (O_ACCMODE | O_APPEND)) | O_CREAT | O_EXCL | kFileFlags;
    int fd;
    do
        fd = ::openat(Fd(), name.c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(error, path, "cannot be made", errno);
        return {};
    }
    UniqueFd held(fd);
    if (!Adopt(fd, making)) {
        const int code = errno;
        ::unlinkat(Fd(), name.c_str(), 0);
        Fail(error, path, "cannot be given its owner and mode", code);
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return held;
}

UniqueFd InstallFolder::OpenFile(const std::string& name, int access, std::string& error) const
{
    const std::string path = PathOf(name);
    if (!IsOneName(name)) {
        Fail(error, path, "is no name of a file in a folder", EINVAL);
        return {};
    }
    int fd;
    do
        fd = ::openat(Fd(), name.c_str(), (access & (O_ACCMODE | O_APPEND)) | kFileFlags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(error, path, "cannot be opened", errno);
        return {};
    }
    UniqueFd held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Fail(error, path, "cannot be examined", errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(error, path, "", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return {};
    }
    if (st.st_nlink != 1) {
        Fail(error, path, "", EMLINK);
        return {};
    }
    if (!IsTrustedOwner(st.st_uid)) {
        Fail(error, path, "", EPERM);
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return held;
}

UniqueFd InstallFolder::OpenOrCreateFile(const std::string& name, int access, const Making& making,
                                         std::string& error, bool* made) const
{
    // A file removed between the two tries is looked for again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        UniqueFd fd = CreateFile(name, access, making, error);
        if (fd || errno != EEXIST) {
            if (made)
                *made = static_cast<bool>(fd);
            return fd;
        }
        fd = OpenFile(name, access, error);
        if (fd || errno != ENOENT) {
            if (made)
                *made = false;
            return fd;
        }
    }
    return {};
}

bool InstallFolder::ReadFile(const std::string& name, size_t cap, std::string& bytes, std::string& error) const
{
    bytes.clear();
    const UniqueFd fd = OpenFile(name, O_RDONLY, error);
    if (!fd)
        return false;
    if (!ReadCapped(fd.Get(), cap, bytes))
        return Fail(error, PathOf(name), "cannot be read", errno);
    return true;
}

bool InstallFolder::ReplaceFile(const std::string& name, std::string_view bytes, const Making& making,
                                std::string& error) const
{
    if (!IsOneName(name))
        return Fail(error, PathOf(name), "is no name of a file in a folder", EINVAL);
    const std::string temporary =
        "." + name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++g_replaceNumber);
    const UniqueFd fd = CreateFile(temporary, O_WRONLY, making, error);
    if (!fd)
        return false;
    if (!WriteAll(fd.Get(), bytes)) {
        const int code = errno;
        ::unlinkat(Fd(), temporary.c_str(), 0);
        return Fail(error, PathOf(temporary), "cannot be written", code);
    }
    if (::fsync(fd.Get()) != 0) {
        const int code = errno;
        ::unlinkat(Fd(), temporary.c_str(), 0);
        return Fail(error, PathOf(temporary), "cannot be synced", code);
    }
    if (::renameat(Fd(), temporary.c_str(), Fd(), name.c_str()) != 0) {
        const int code = errno;
        ::unlinkat(Fd(), temporary.c_str(), 0);
        return Fail(error, PathOf(name), "cannot be replaced", code);
    }
    return true;
}

bool MayFollowLink(int folderFd, const std::string& name)
{
    return LinkMayBeFollowed(folderFd, name);
}

unsigned long FolderWalksFromRoot()
{
    return g_walksFromRoot.load(std::memory_order_relaxed);
}

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadCapped(int fd, size_t cap, std::string& bytes)
{
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const size_t room = cap - bytes.size() + 1;  // one byte past the cap tells it is larger
        const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > cap) {
            bytes.clear();
            errno = EFBIG;
            return false;
        }
    }
}

}  // namespace Platform
