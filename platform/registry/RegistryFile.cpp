/*
 * Keeps one parsed copy of a registry text file and hands it to readers, rereading the file when
 * its stamp differs from the stamp the copy was read from. Read and Change both go through
 * Current. Current takes the stamp outside m_lock and swaps in a new Snapshot from Load when
 * needed. Snapshots are shared and never altered, so a reader keeps its copy while another thread
 * replaces m_snapshot. Change runs one caller at a time, makes the folders, takes the file lock,
 * and edits a copy of the current snapshot. Only after WriteFile succeeds does it publish that
 * copy.
 */
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/InstallFolder.h"
#include "platform/fs/ReplaceFile.h"
#include "platform/registry/RegistryLock.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

// A registry this large is no registry of ours: refuse it rather than eat memory.
constexpr size_t kMaxFileSize = 64 * 1024 * 1024;

// Parent folder of a '/'-separated path: "a/b/c" gives "a/b", "/etc" gives "/", and a bare "file"
// gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `folder` after any missing ancestors, recursing up to the first one that exists; an
// existing non-folder there makes it fail. Recursion ends at "." or "/", whose FolderOf is
// themselves. EEXIST counts as success, so another process making the same folder at the same
// moment is no failure.
bool MakeFolders(const std::string& folder, mode_t mode)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent, mode))
        return false;
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

LONG ErrorFromErrno(int err)
{
    return static_cast<LONG>(Win32ErrorFromErrno(err));
}

}  // namespace

RegistryFile::RegistryFile(std::string rootName, std::vector<RegistryTextRoot> roots, mode_t folderMode,
                           mode_t fileMode)
    : m_rootName(std::move(rootName)), m_roots(std::move(roots)), m_folderMode(folderMode), m_fileMode(fileMode)
{
}

void RegistryFile::Report(const std::string& path, const std::string& message)
{
    // Once per damage, not once per call.
    std::lock_guard<std::mutex> guard(m_reportLock);
    const std::string report = "Registry file " + path + ": " + message;
    // Only a message equal to the previous one is dropped, so two alternating problems are both
    // printed each time.
    if (report == m_lastReport)
        return;
    m_lastReport = report;
    std::fprintf(stderr, "%s\n", report.c_str());
}

std::shared_ptr<const RegistryFile::Snapshot> RegistryFile::Current(const std::string& path)
{
    int error = 0;
    // The stamp is taken before m_lock, so the stat runs outside it; the snapshot is reloaded when
    // there is none, the path differs, or the stamp changed.
    const FileStamp stamp = GetFileStamp(path, &error);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_snapshot || m_snapshot->path != path || m_snapshot->stamp != stamp)
        m_snapshot = Load(path, stamp, error);
    return m_snapshot;
}

std::shared_ptr<const RegistryFile::Snapshot> RegistryFile::Load(const std::string& path, const FileStamp& stamp,
                                                                 int statError)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = path;
    snapshot->stamp = stamp;
    snapshot->status = ERROR_SUCCESS;
    if (!stamp.exists) {
        // No file yet: an empty registry.
        if (statError != ENOENT) {
            snapshot->status = ErrorFromErrno(statError);
            Report(path, std::string("cannot be read: ") + std::strerror(statError));
        }
        return snapshot;
    }

    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    std::string text;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !ReadCapped(fd.Get(), kMaxFileSize, text)) {
        const int err = errno;
        // EFBIG becomes ERROR_BADDB, the status a damaged file gets; any other errno is mapped to
        // its Win32 code.
        snapshot->status = err == EFBIG ? ERROR_BADDB : ErrorFromErrno(err);
        Report(path, std::string("cannot be read: ") + std::strerror(err));
        return snapshot;
    }
    // The stamp of the file actually read, in case it was replaced meanwhile.
    snapshot->stamp = FileStampOf(st);

    std::string parseError;
    if (!ParseRegistryText(text, m_roots, snapshot->tree, parseError)) {
        // The partly filled tree is dropped, so a damaged file reads as empty. ERROR_BADDB also
        // makes Change return before writing, which leaves the damaged file on disk.
        snapshot->tree = RegistryTree();
        snapshot->status = ERROR_BADDB;
        Report(path, "damaged, " + parseError + "; it reads as empty and is not written over until mended");
    }
    return snapshot;
}

LONG RegistryFile::Read(const std::string& path, const Reader& reader)
{
    // With an empty path the reader runs on an empty tree and nothing on disk is looked at.
    if (path.empty()) {
        static const RegistryTree empty;
        return reader(empty);
    }
    const std::shared_ptr<const Snapshot> snapshot = Current(path);
    if (snapshot->status != ERROR_SUCCESS)
        return snapshot->status;
    return reader(snapshot->tree);
}

LONG RegistryFile::Change(const std::string& path, const Changer& changer)
{
    // One change at a time in this process; readers go on meanwhile with the
    // hive as it was.
    std::lock_guard<std::mutex> changing(m_changeLock);
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    if (!MakeFolders(FolderOf(path), m_folderMode))
        return ErrorFromErrno(errno);

    // Held until the change is written; nobody else may open it.
    RegistryLock lock;
    std::string problem;
    if (!lock.Take(path, RegistryLock::kLongestWait, problem)) {
        const int error = errno;
        Report(path, problem);
        return error == EWOULDBLOCK ? static_cast<LONG>(ERROR_LOCK_VIOLATION) : ErrorFromErrno(error);
    }

    // Under the lock the file on disk is the latest: change that one.
    const std::shared_ptr<const Snapshot> current = Current(path);
    if (current->status != ERROR_SUCCESS)
        return current->status;
    // The copy is edited, not the shared snapshot, so readers holding `current` never see a
    // half-made change. If the changer fails or changes nothing, m_snapshot stays as it was.
    auto next = std::make_shared<Snapshot>(*current);
    bool changed = false;
    const LONG status = changer(next->tree, changed);
    if (status != ERROR_SUCCESS || !changed)
        return status;
    const LONG written = WriteFile(path, next->tree);
    if (written != ERROR_SUCCESS)
        return written;
    // The stamp is taken after the write, so the next Current can match it against the file just
    // written instead of parsing it again.
    next->stamp = GetFileStamp(path);
    std::lock_guard<std::mutex> guard(m_lock);
    m_snapshot = std::move(next);
    return ERROR_SUCCESS;
}

LONG RegistryFile::WriteFile(const std::string& path, const RegistryTree& tree)
{
    // Problems and warnings from the replacement are both reported, but only a failure changes the
    // status, mapped from the replacement's errno.
    const ReplaceFileResult replaced = ReplaceFileAtomically(path, WriteRegistryText(tree, m_rootName), m_fileMode);
    if (!replaced)
        Report(path, replaced.problem);
    else if (!replaced.warning.empty())
        Report(path, replaced.warning);
    return replaced ? ERROR_SUCCESS : ErrorFromErrno(replaced.error);
}

}  // namespace Platform
