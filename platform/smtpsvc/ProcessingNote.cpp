#include "platform/smtpsvc/ProcessingNote.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/cdo/PickupFile.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/FolderListing.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"
#include "platform/smtpsvc/NoteDigest.h"

namespace SmtpSvc {
namespace {

constexpr size_t kDigestLength = 64;  // SHA-256 in hex
constexpr char kFolderName[] = ".processing";  // in the pickup folder

// When the process `pid` started (clock ticks after boot, from
// /proc/PID/stat); 0 when that cannot be read.
unsigned long long StartTimeOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return 0;
    // The fields after the command's name start with the third; the start
    // time is the 22nd.
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            unsigned long long start = 0;
            std::from_chars(field.data(), field.data() + field.size(), start);
            return start;
        }
    }
    return 0;
}

unsigned long long OwnStartTime()
{
    static const unsigned long long start = StartTimeOf(getpid());
    return start;
}

struct NoteName {
    std::string_view digest;
    pid_t pid = 0;
    unsigned long long start = 0;
};

// "<digest>.<pid>.<start>.<number>"; false for any other name.
bool ParseNoteName(std::string_view name, NoteName& note)
{
    if (name.size() < kDigestLength + 6 || name[kDigestLength] != '.' ||
        name.substr(0, kDigestLength).find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    note.digest = name.substr(0, kDigestLength);
    const char* at = name.data() + kDigestLength + 1;
    const char* end = name.data() + name.size();
    auto parsed = std::from_chars(at, end, note.pid);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '.' || note.pid <= 0)
        return false;
    parsed = std::from_chars(parsed.ptr + 1, end, note.start);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '.')
        return false;
    unsigned number = 0;
    parsed = std::from_chars(parsed.ptr + 1, end, number);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

// Whether the process that wrote a note has ended. A process whose start
// time cannot be read (another user's, where /proc hides them) is asked by
// a signal only.
bool IsGone(const NoteName& note)
{
    if (note.pid == getpid())
        return note.start != OwnStartTime();
    const unsigned long long start = StartTimeOf(note.pid);
    if (start == 0)
        return kill(note.pid, 0) != 0 && errno == ESRCH;
    return start != note.start;
}

// The folder, made as the pickup folder is: its mode, and its owner when
// root makes it (so that the service's user can clear root's notes), set on
// its descriptor; a link there is not followed.
Platform::InstallFolder OpenFolder(const std::string& pickup, bool make, std::string& error)
{
    const std::string osPickup = Platform::ToOsPath(pickup);
    const Platform::InstallFolder parent =
        make ? Platform::OpenOrMakeFolder(osPickup, error) : Platform::InstallFolder::Open(osPickup, error);
    if (!parent)
        return {};
    struct stat st {};
    if (!make || fstat(parent.Fd(), &st) != 0)
        return parent.Sub(kFolderName, error);
    return parent.SubOrMake(kFolderName, {static_cast<mode_t>(st.st_mode & 07777), Platform::MadeFor::Folder},
                            error);
}

// Notes of processes that are gone are looked at for their age once an hour.
std::atomic<long long> g_lastSweep{0};

bool SweepIsDue()
{
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
    long long last = g_lastSweep.load();
    return (last == 0 || now - last >= 3600) && g_lastSweep.compare_exchange_strong(last, now);
}

std::atomic<unsigned> g_noteNumber{0};

}  // namespace

std::string ProcessingNote::FolderProblem(const Platform::InstallFolder& pickup)
{
    std::string error;
    const Platform::InstallFolder notes = pickup.Sub(kFolderName, error);
    if (notes ? ::faccessat(notes.Fd(), ".", W_OK | X_OK, 0) == 0 : errno == ENOENT)
        return {};
    return "no message can be noted as being processed, so a crash while processing one would be repeated on its "
           "next try: " +
           (notes ? "the folder \"" + notes.Path() + "\" cannot be written by this user" : error);
}

std::string ProcessingNote::DigestOf(std::string_view message) { return NoteDigest().Finish(message); }

std::string ProcessingNote::Folder()
{
    return Platform::GetPickupFolder() + "/" + kFolderName;
}

ProcessingNote::ProcessingNote(std::string_view message, const std::string& madeDigest)
{
    const std::string digest = madeDigest.empty() ? DigestOf(message) : madeDigest;
    if (digest.size() != kDigestLength) {
        m_failure = "its digest cannot be made";
        return;
    }
    // Asked once: the registry is read for it.
    const std::string pickup = Platform::GetPickupFolder();
    const std::string folder = Platform::ToOsPath(pickup + "/" + kFolderName);
    const bool sweep = SweepIsDue();
    const auto oldest = std::chrono::system_clock::now() - kKept;
    std::string error;
    Platform::InstallFolder notes = OpenFolder(pickup, false, error);
    std::vector<std::string> names;
    if (notes)
        Platform::ListFolder(notes.Fd(), names);
    for (const std::string& entry : names) {
        NoteName note;
        if (!ParseNoteName(entry, note))
            continue;
        struct stat st {};
        if (note.digest == digest) {
            // One note per copy that was in flight: this try takes one,
            // and the next try of an identical copy finds the next. A
            // note another try removed first was that try's.
            if (!m_leftByAbnormalEnd && IsGone(note) &&
                (unlinkat(notes.Fd(), entry.c_str(), 0) == 0 || errno != ENOENT))
                m_leftByAbnormalEnd = true;
        } else if (sweep && fstatat(notes.Fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) < oldest && IsGone(note)) {
            unlinkat(notes.Fd(), entry.c_str(), 0);
        }
    }
    if (m_leftByAbnormalEnd)
        return;

    const std::string name = digest + "." + std::to_string(getpid()) + "." + std::to_string(OwnStartTime()) + "." +
                             std::to_string(++g_noteNumber);
    if (!notes)
        notes = OpenFolder(pickup, true, error);
    const Platform::UniqueFd fd =
        notes ? notes.CreateFile(name, O_WRONLY, {0600, Platform::MadeFor::Process}, error) : Platform::UniqueFd();
    if (!fd) {
        m_failure = error;
        return;
    }
    m_path = folder + "/" + name;
}

ProcessingNote::~ProcessingNote()
{
    Clear();
}

ProcessingNote::ProcessingNote(ProcessingNote&& other) noexcept
    : m_path(std::move(other.m_path)), m_failure(std::move(other.m_failure)),
      m_leftByAbnormalEnd(other.m_leftByAbnormalEnd)
{
    other.m_path.clear();
}

ProcessingNote& ProcessingNote::operator=(ProcessingNote&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_path = std::move(other.m_path);
        m_failure = std::move(other.m_failure);
        m_leftByAbnormalEnd = other.m_leftByAbnormalEnd;
        other.m_path.clear();
    }
    return *this;
}

void ProcessingNote::Clear()
{
    if (!m_path.empty())
        unlink(m_path.c_str());
    m_path.clear();
}

}  // namespace SmtpSvc
