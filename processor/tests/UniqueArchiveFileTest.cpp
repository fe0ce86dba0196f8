// Archive copies of messages of one title, made at once by many threads and
// processes: each is kept, under a name of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WinError.h"
#include "processor/UniqueArchiveFile.h"
#include "rules/tests/support/TempModuleFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr Platform::Making kMaking{0640, Platform::MadeFor::Process};

// `count` copies of "copy" made by `threads` threads at once, each written
// with its own text; false when one was not made.
bool ArchiveAtOnce(const Platform::InstallFolder& folder, const std::string& who, int threads, int count)
{
    std::vector<std::thread> running;
    std::vector<int> made(threads, 0);
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int i = 0; i < count; ++i) {
                CStringA name;
                DWORD error = 0;
                const Platform::UniqueFd file = Archive::CreateUniqueArchiveFile(folder, "copy", kMaking, name, error);
                const std::string text = who + " " + std::to_string(t) + " " + std::to_string(i);
                made[t] += file && Platform::WriteAll(file.Get(), text) ? 1 : 0;
            }
        });
    for (std::thread& thread : running)
        thread.join();
    for (int t = 0; t < threads; ++t)
        if (made[t] != count)
            return false;
    return true;
}

// The texts of the folder's files, each once.
std::set<std::string> Texts(const std::string& folder, size_t& files)
{
    std::set<std::string> texts;
    files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        texts.insert(std::string(std::istreambuf_iterator<char>(in), {}));
        ++files;
    }
    return texts;
}

TEST(UniqueArchiveFileTest, ThreadsAndProcessesArchivingOneTitleAtOnceKeepEveryCopy)
{
    constexpr int kThreads = 16, kCopies = 25;
    const TestSupport::TempModuleFolder temp;
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(temp.Path(), error);
    ASSERT_TRUE(folder) << error;

    EXPECT_TRUE(ArchiveAtOnce(folder, "thread", kThreads, kCopies));
    // Two processes, each with threads of its own, forked from this one.
    std::vector<pid_t> children;
    for (const char* who : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(ArchiveAtOnce(folder, who, kThreads / 2, kCopies) ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy of a process was not made";
    }
    size_t files = 0;
    const std::set<std::string> texts = Texts(temp.Path(), files);
    EXPECT_EQ(files, size_t{kThreads * kCopies * 2});
    EXPECT_EQ(texts.size(), files);  // no copy written over another
}

TEST(UniqueArchiveFileTest, EveryNumberedNameIsTriedBeforeTheCopyIsGivenUp)
{
    const TestSupport::TempModuleFolder temp;
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(temp.Path(), error);
    ASSERT_TRUE(folder) << error;
    // A folder of a smaller range of numbers, filled but for one name.
    constexpr int kNumbered = 1000, kLeftFree = 737;
    std::ofstream(temp / "copy.eml");
    for (int number = 0; number < kNumbered; ++number)
        if (number != kLeftFree)
            std::ofstream(temp.Path() + "/copy" + std::to_string(number) + ".eml");

    CStringA name;
    DWORD code = 0;
    EXPECT_TRUE(Archive::CreateUniqueArchiveFile(folder, "copy", kMaking, name, code, kNumbered));
    EXPECT_EQ(std::string(name.GetString()), "copy" + std::to_string(kLeftFree) + ".eml");

    // Every name taken: said so, not an error code of nothing.
    EXPECT_FALSE(Archive::CreateUniqueArchiveFile(folder, "copy", kMaking, name, code, kNumbered));
    EXPECT_EQ(code, ERROR_FILE_EXISTS);
}

}  // namespace
