// Replacing a file that a service reads through its group.
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fs/ReplaceFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReplaceFileTest : public testing::Test {
protected:
    struct Outcome {
        bool replaced = false;
        std::string problem;  // the problem, or the warning of a replacement
    };
    // Replaces the file in a child that runs as user 64998 in group 64997
    // only (needs root).
    Outcome ReplaceAsAnotherUser(const std::string& bytes)
    {
        Outcome outcome;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return outcome;
        const pid_t child = fork();
        if (child == 0) {
            const gid_t group = 64997;
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(64998) != 0)
                _exit(2);
            const Platform::ReplaceFileResult result = Platform::ReplaceFileAtomically(m_file, bytes, 0666);
            const std::string& said = result ? result.warning : result.problem;
            if (write(pipeEnds[1], said.data(), said.size()) < 0)
                _exit(3);
            _exit(result ? 0 : 1);
        }
        close(pipeEnds[1]);
        char buffer[1024];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        close(pipeEnds[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
        outcome.replaced = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        outcome.problem.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        return outcome;
    }

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvreplace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = m_folder + "/settings.dat";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string m_folder;
    std::string m_file;
};

TEST_F(ReplaceFileTest, ANewFileGetsItsMode)
{
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "first", 0640));
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(m_file), "first");
}

TEST_F(ReplaceFileTest, AReplacedFileKeepsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "first", 0640));
    ASSERT_EQ(chown(m_file.c_str(), 64998, 64999), 0);
    ASSERT_EQ(chmod(m_file.c_str(), 0604), 0);
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "second", 0640));
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 64998u);
    EXPECT_EQ(st.st_gid, 64999u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadAll(m_file), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "no temporary file left";
}

// The settings kept elsewhere behind a link: the link stays, its file is
// replaced.
TEST_F(ReplaceFileTest, ALinkStaysALinkAndItsFileIsReplaced)
{
    fs::create_directories(m_folder + "/real");
    const std::string target = m_folder + "/real/settings.dat";
    ASSERT_TRUE(Platform::ReplaceFileAtomically(target, "first", 0640));
    ASSERT_EQ(symlink("real/settings.dat", m_file.c_str()), 0);
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "second", 0600));
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(ReadAll(target), "second");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file's own mode";
}

// A writer outside the file's group would take the file from the service
// that reads it through that group; one who may not write the folder could
// only rewrite the file in place, where a reader may see half of it.
TEST_F(ReplaceFileTest, AWriterWhoCannotKeepTheGroupOrWriteTheFolderIsRefusedAndToldWhy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another user";
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "kept", 0666));
    ASSERT_EQ(chown(m_file.c_str(), 0, 64999), 0);
    ASSERT_EQ(chmod(m_file.c_str(), 0666), 0);
    const struct {
        mode_t folderMode;
        const char* problem;
    } cases[] = {
        {0777, "cannot give the new '"},
        {0755, "' cannot be written, and '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        ASSERT_EQ(chmod(m_folder.c_str(), c.folderMode), 0);
        const Outcome outcome = ReplaceAsAnotherUser("changed");
        EXPECT_FALSE(outcome.replaced);
        EXPECT_NE(outcome.problem.find(c.problem), std::string::npos) << outcome.problem;
        EXPECT_EQ(ReadAll(m_file), "kept");
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
    }
}

// In a folder that gives new files its group (setgid), the new file has the
// old one's group already: a writer outside that group may save.
TEST_F(ReplaceFileTest, ASetgidFolderGivesTheGroupAWriterIsNoMemberOf)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another user";
    ASSERT_EQ(chown(m_folder.c_str(), 0, 64999), 0);
    ASSERT_EQ(chmod(m_folder.c_str(), 02777), 0);
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "kept", 0664));
    ASSERT_EQ(chown(m_file.c_str(), 64998, 64999), 0);
    const Outcome outcome = ReplaceAsAnotherUser("changed");
    EXPECT_TRUE(outcome.replaced) << outcome.problem;
    EXPECT_EQ(ReadAll(m_file), "changed");
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 64999u);
}

// A folder that may be written but not read cannot be synced after the
// rename: the file is replaced all the same (readers see the new one), and
// the writer is warned that a crash may bring back the old one.
TEST_F(ReplaceFileTest, AFolderThatCannotBeSyncedAfterTheRenameIsAWarningNotAFailure)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another user";
    ASSERT_TRUE(Platform::ReplaceFileAtomically(m_file, "kept", 0666));
    ASSERT_EQ(chown(m_file.c_str(), 64998, 64997), 0);
    ASSERT_EQ(chmod(m_folder.c_str(), 0333), 0);
    const Outcome outcome = ReplaceAsAnotherUser("changed");
    ASSERT_EQ(chmod(m_folder.c_str(), 0700), 0);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_NE(outcome.problem.find("is replaced, but the folder '" + m_folder + "' cannot be synced"),
              std::string::npos)
        << outcome.problem;
    EXPECT_EQ(ReadAll(m_file), "changed");
}

}  // namespace
