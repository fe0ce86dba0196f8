// Every lock the code takes, listed with how long a run may wait for it. A
// lock another account can hold would hold root's "deliver" or "serve" up
// for as long as it pleases: each one either never waits or waits within a
// bound. A lock added anywhere fails this test until it is listed here, with
// its bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct ListedLock {
    const char* file;  // from the top of the source tree
    const char* call;  // what its line holds
    const char* bound;
    // A blocking call whose wait someone else bounds (a thread of its own
    // that the caller stops waiting for).
    bool waitsInAThreadOfItsOwn = false;
};

constexpr ListedLock kLocks[] = {
    // The retry note's lock and the reported problems' note, in root's
    // "deliver" and in "serve": the run's one bound for all of them.
    {"platform/smtpsvc/LockWaitBudget.cpp", "flock(fd, LOCK_EX | LOCK_NB)", "LockWaitBudget: the run's one bound"},
    // registry.reg's writers (register, unregister, the settings tools):
    // a file only its writer may open, 5 s of its own.
    {"platform/registry/RegistryLock.cpp", "flock(m_fd.Get(), LOCK_EX | LOCK_NB)", "RegistryLock::kLongestWait"},
    // The pid file of "serve" and "stop": asked and taken, never waited for.
    {"platform/smtpsvc/PidFile.cpp", "fcntl(fd, F_GETLK, &lock)", "asked only"},
    {"platform/smtpsvc/PidFile.cpp", "fcntl(held.Get(), F_SETLK, &lock)", "tried only"},
    // The directory servers' state file: tried, then waited for in a thread
    // of its own that the writer gives up on after 5 s.
    {"platform/adsi/SharedRetryDelays.cpp", "flock(fd, LOCK_EX | LOCK_NB)", "tried first"},
    {"platform/adsi/SharedRetryDelays.cpp", "flock(same, LOCK_EX)", "TakeLock's wait, 5 s a write", true},
};

// A call that takes or asks for a lock between processes (a "struct flock"
// alone is none).
const std::regex kLockCall(
    R"((^|[^\w])(flock\s*\(|lockf\s*\(|F_(OFD_)?(SET|GET)LKW?\b|QLockFile|QSystemSemaphore|sem_(timed)?wait\s*\(|pthread_mutexattr_setpshared))");
// Forms that wait with no bound of their own.
const std::regex kUnboundedForm(R"(F_(OFD_)?SETLKW\b|lockf\s*\(|sem_wait\s*\()");

// Every line kLockCall matches holds one of these: the expression is only
// asked about those.
bool MayTakeALock(const std::string& line)
{
    for (const char* word : {"lock", "LK", "QSystemSemaphore", "sem_", "pshared"})
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

struct FoundLock {
    std::string file;
    std::string line;
};

bool IsSourceFile(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".c" || extension == ".cc";
}

// Test code may hold locks as a hung process would; builds are not sources.
bool IsSkippedFolder(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    return name == "tests" || name == "fuzz" || name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0;
}

std::vector<FoundLock> LocksIn(const std::filesystem::path& top)
{
    std::vector<FoundLock> found;
    for (auto it = std::filesystem::recursive_directory_iterator(top); it != std::filesystem::end(it); ++it) {
        if (it->is_directory()) {
            if (IsSkippedFolder(it->path()))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSourceFile(it->path()))
            continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t text = line.find_first_not_of(" \t");
            if (text == std::string::npos || line.compare(text, 2, "//") == 0)
                continue;
            if (MayTakeALock(line) && std::regex_search(line, kLockCall))
                found.push_back({std::filesystem::relative(it->path(), top).string(), line.substr(text)});
        }
    }
    return found;
}

TEST(LockListTest, EveryLockTheCodeTakesIsListedWithItsBound)
{
    const std::filesystem::path top = std::filesystem::path(KV_TEST_SOURCE_DIR) / ".." / ".." / "..";
    ASSERT_TRUE(std::filesystem::exists(top / "platform/smtpsvc/LockWaitBudget.cpp"));
    const std::vector<FoundLock> found = LocksIn(std::filesystem::canonical(top));
    std::vector<bool> seen(std::size(kLocks));
    for (const FoundLock& lock : found) {
        SCOPED_TRACE(lock.file + ": " + lock.line);
        bool listed = false;
        bool boundedByCaller = false;
        for (size_t i = 0; i < std::size(kLocks); ++i)
            if (lock.file == kLocks[i].file && lock.line.find(kLocks[i].call) != std::string::npos) {
                listed = seen[i] = true;
                boundedByCaller = kLocks[i].waitsInAThreadOfItsOwn;
            }
        EXPECT_TRUE(listed) << "a lock that is not listed here with its bound";
        if (boundedByCaller)
            continue;
        EXPECT_FALSE(std::regex_search(lock.line, kUnboundedForm)) << "a lock waited for with no bound";
        if (lock.line.find("flock(") != std::string::npos) {
            EXPECT_NE(lock.line.find("LOCK_NB"), std::string::npos) << "flock without LOCK_NB waits with no bound";
        }
    }
    for (size_t i = 0; i < std::size(kLocks); ++i)
        EXPECT_TRUE(seen[i]) << kLocks[i].file << ": " << kLocks[i].call << " is listed but no longer taken";
}

}  // namespace
