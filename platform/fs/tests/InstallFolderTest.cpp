// Root writing into a folder another user owns: what that user plants at a
// name is never followed, waited on or handed root's owner and mode.
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fs/FolderListing.h"
#include "platform/fs/InstallFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 64998;  // the folder's owner: no account has it
constexpr gid_t kGroup = 64997;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InstallFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvinstall-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_folder = m_root + "/Logs";
        m_outside = m_root + "/outside";
        fs::create_directories(m_folder);
        fs::create_directories(m_outside);
        chmod(m_outside.c_str(), 0700);
        std::ofstream(m_outside + "/secret") << "root's";
        chmod((m_outside + "/secret").c_str(), 0600);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(m_folder.c_str(), kUser, kGroup), 0);
        }
    }
    void TearDown() override { fs::remove_all(m_root); }

    enum class Plant { ExistingLink, DanglingLink, FolderLink, HardLink, Fifo, Folder };

    // What the folder's owner puts at `name`; lchown makes it theirs.
    void PlantAt(const std::string& name, Plant plant)
    {
        const std::string path = m_folder + "/" + name;
        switch (plant) {
        case Plant::ExistingLink:
            ASSERT_EQ(symlink((m_outside + "/secret").c_str(), path.c_str()), 0);
            break;
        case Plant::DanglingLink:
            ASSERT_EQ(symlink((m_outside + "/made").c_str(), path.c_str()), 0);
            break;
        case Plant::FolderLink:
            ASSERT_EQ(symlink(m_outside.c_str(), path.c_str()), 0);
            break;
        case Plant::HardLink:
            ASSERT_EQ(link((m_outside + "/secret").c_str(), path.c_str()), 0);
            return;  // the file stays root's
        case Plant::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            break;
        case Plant::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
            break;
        }
        ASSERT_EQ(lchown(path.c_str(), kUser, kGroup), 0);
    }

    void ExpectOutsideUntouched()
    {
        EXPECT_EQ(ReadAll(m_outside + "/secret"), "root's");
        struct stat st {};
        ASSERT_EQ(stat((m_outside + "/secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(fs::exists(m_outside + "/made"));
        EXPECT_FALSE(fs::exists(m_outside + "/day"));
    }

    std::string m_root;
    std::string m_folder;
    std::string m_outside;
};

// Every way of reaching a file: none follows, waits on or uses what was
// planted; the error names the path. Runs in a child with an alarm so that
// a wait on a FIFO fails the test instead of hanging it.
TEST_F(InstallFolderTest, WhatAnotherUserPlantsIsNeitherFollowedNorWaitedOnNorUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another user";
    const Plant plants[] = {Plant::ExistingLink, Plant::DanglingLink, Plant::FolderLink,
                            Plant::HardLink,     Plant::Fifo,         Plant::Folder};
    enum class Use { Open, OpenOrCreate, Read, Create };
    const Use uses[] = {Use::Open, Use::OpenOrCreate, Use::Read, Use::Create};
    int number = 0;
    for (const Plant plant : plants) {
        for (const Use use : uses) {
            const std::string name = "file" + std::to_string(++number);
            SCOPED_TRACE(name);
            PlantAt(name, plant);
            const pid_t child = fork();
            if (child == 0) {
                alarm(20);
                std::string error, bytes;
                const Platform::Making making{0660, Platform::MadeFor::Folder};
                const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
                bool used = false;
                switch (use) {
                case Use::Open:
                    used = static_cast<bool>(folder.OpenFile(name, O_WRONLY, error));
                    break;
                case Use::OpenOrCreate:
                    used = static_cast<bool>(folder.OpenOrCreateFile(name, O_WRONLY, making, error));
                    break;
                case Use::Read:
                    used = folder.ReadFile(name, 1024, bytes, error);
                    break;
                case Use::Create:
                    used = static_cast<bool>(folder.CreateFile(name, O_WRONLY, making, error));
                    break;
                }
                _exit(!folder ? 3 : used ? 2 : error.find(m_folder + "/" + name) == std::string::npos ? 4 : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "status " << status << " (2: used, 3: folder not opened, 4: error names no path, signal: waited)";
            ExpectOutsideUntouched();
        }
    }
}

// A replaced name is replaced, whatever it was: the link goes, its target stays.
TEST_F(InstallFolderTest, ReplacingReplacesTheNameNotWhatItLedTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another user";
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
    ASSERT_TRUE(folder) << error;
    int number = 0;
    for (const Plant plant : {Plant::ExistingLink, Plant::DanglingLink, Plant::HardLink, Plant::Fifo}) {
        const std::string name = "state" + std::to_string(++number);
        SCOPED_TRACE(name);
        PlantAt(name, plant);
        ASSERT_TRUE(folder.ReplaceFile(name, "new", {0660, Platform::MadeFor::Folder}, error)) << error;
        struct stat st {};
        ASSERT_EQ(lstat((m_folder + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_uid, kUser) << "root's file is made the folder owner's";
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(ReadAll(m_folder + "/" + name), "new");
        ExpectOutsideUntouched();
    }
    PlantAt("dir", Plant::Folder);
    EXPECT_FALSE(folder.ReplaceFile("dir", "x", {}, error));
    EXPECT_TRUE(fs::is_directory(m_folder + "/dir"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), number + 1)
        << "no temporary file left";
}

// Folders below are walked one name at a time: a linked one is not entered,
// a made one gets its owner and mode on its descriptor.
TEST_F(InstallFolderTest, FoldersBelowAreWalkedWithoutLinksAndMadeForTheFolderOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another user";
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
    ASSERT_TRUE(folder) << error;
    PlantAt("day", Plant::FolderLink);
    EXPECT_FALSE(folder.SubOrMake("day", {0750, Platform::MadeFor::Folder}, error));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(folder.Sub("day", error));
    EXPECT_FALSE(Platform::InstallFolder::Open(m_folder + "/day", error));

    const Platform::InstallFolder made = folder.SubOrMake("new", {0770, Platform::MadeFor::Folder}, error);
    ASSERT_TRUE(made) << error;
    struct stat st {};
    ASSERT_EQ(stat((m_folder + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    EXPECT_EQ(made.Path(), m_folder + "/new");
    // A folder of a third user is not used.
    ASSERT_EQ(mkdir((m_folder + "/third").c_str(), 0777), 0);
    ASSERT_EQ(chown((m_folder + "/third").c_str(), kUser + 1, kGroup), 0);
    EXPECT_FALSE(folder.SubOrMake("third", {}, error));
    EXPECT_EQ(errno, EPERM);
    ExpectOutsideUntouched();
}

// A size read from such a folder is not trusted: reading stops past the cap.
TEST_F(InstallFolderTest, ReadingStopsPastTheCap)
{
    std::string error, bytes;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
    ASSERT_TRUE(folder) << error;
    ASSERT_TRUE(folder.ReplaceFile("note", std::string(100, 'x'), {}, error)) << error;
    EXPECT_TRUE(folder.ReadFile("note", 100, bytes, error));
    EXPECT_EQ(bytes.size(), 100u);
    EXPECT_FALSE(folder.ReadFile("note", 99, bytes, error));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
    const int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    EXPECT_FALSE(Platform::ReadCapped(zero, 1 << 16, bytes));
    EXPECT_EQ(errno, EFBIG);
    close(zero);
}

// A link is followed where nobody but root and this user may change it (a
// folder of theirs nobody else may write, or a sticky folder and a link of
// theirs), and refused where another user may write its folder: also as a
// step of a longer way, and at the end of a link.
TEST_F(InstallFolderTest, ALinkIsFollowedOnlyWhereNobodyElseMayChangeIt)
{
    const std::string target = m_root + "/target";
    fs::create_directories(target + "/day");
    std::ofstream(target + "/day/file") << "read";
    const auto folderAt = [&](const std::string& name, mode_t mode) {
        ASSERT_EQ(mkdir((m_root + "/" + name).c_str(), 0700), 0);
        ASSERT_EQ(chmod((m_root + "/" + name).c_str(), mode), 0);
    };
    folderAt("shared", 0775);  // the group may write it
    folderAt("sticky", 01777);
    ASSERT_EQ(symlink(target.c_str(), (m_root + "/Linked").c_str()), 0);
    ASSERT_EQ(symlink("target", (m_root + "/Relative").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (m_root + "/shared/Linked").c_str()), 0);
    ASSERT_EQ(symlink("shared/Linked", (m_root + "/ThroughShared").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (m_root + "/sticky/Own").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (m_root + "/sticky/Theirs").c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((m_root + "/sticky/Theirs").c_str(), kUser, kGroup), 0);
    }
    const struct {
        const char* path;  // below the test's folder
        bool followed;
    } cases[] = {
        {"Linked", true},
        {"Relative/day", true},
        {"sticky/Own", true},
        {"shared/Linked", false},
        {"ThroughShared", false},
        {"sticky/Theirs", geteuid() != 0},  // only root can give the link away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error, name, bytes;
        const std::string path = m_root + "/" + c.path;
        const Platform::InstallFolder opened = Platform::InstallFolder::Open(path, error);
        EXPECT_EQ(static_cast<bool>(opened), c.followed) << error;
        if (!c.followed) {
            EXPECT_EQ(errno, ELOOP);
            EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        }
        const Platform::InstallFolder holder = Platform::InstallFolder::OfFile(path + "/probe", name, error);
        EXPECT_EQ(static_cast<bool>(holder), c.followed) << error;
        const std::string slash = c.path;
        const size_t cut = slash.rfind('/');
        const Platform::InstallFolder parent =
            Platform::InstallFolder::Open(cut == std::string::npos ? m_root : m_root + "/" + slash.substr(0, cut), error);
        ASSERT_TRUE(parent) << error;
        const std::string last = cut == std::string::npos ? slash : slash.substr(cut + 1);
        EXPECT_EQ(static_cast<bool>(parent.Sub(last, error)), c.followed) << error;
    }
    // What lies beyond a followed link is still reached without links.
    std::string error, bytes;
    const Platform::InstallFolder linked = Platform::InstallFolder::Open(m_root + "/Linked", error);
    ASSERT_TRUE(linked) << error;
    EXPECT_TRUE(linked.Sub("day", error).ReadFile("file", 100, bytes, error)) << error;
    EXPECT_EQ(bytes, "read");
}

// In a sticky folder, a link is followed only where the folder is root's
// (or this user's) and the link is too: the owner of a sticky folder may
// replace any name in it, root's links as well. Folder owner x sticky x
// link owner.
TEST_F(InstallFolderTest, InAStickyFolderOnlyRootsOwnLinksAreFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders and links another owner";
    const std::string target = m_root + "/target";
    fs::create_directories(target);
    const struct {
        const char* name;
        uid_t folderOwner;
        mode_t mode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"root-1777-root", 0, 01777, 0, true},
        {"root-1777-user", 0, 01777, kUser, false},
        {"root-0755-user", 0, 0755, kUser, true},
        {"root-0777-root", 0, 0777, 0, false},
        {"user-1755-root", kUser, 01755, 0, false},
        {"user-1777-root", kUser, 01777, 0, false},
        {"user-0755-root", kUser, 0755, 0, false},
        {"user-1755-user", kUser, 01755, kUser, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_root + "/" + c.name;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(symlink(target.c_str(), (folder + "/Linked").c_str()), 0);
        ASSERT_EQ(lchown((folder + "/Linked").c_str(), c.linkOwner, kGroup), 0);
        std::string error, name;
        EXPECT_EQ(static_cast<bool>(Platform::InstallFolder::Open(folder + "/Linked", error)), c.followed) << error;
        EXPECT_EQ(static_cast<bool>(Platform::InstallFolder::OfFile(folder + "/Linked/serve.pid", name, error)),
                  c.followed)
            << error;
    }
}

// A folder is listed through its descriptor: every name but "." and "..",
// as often as asked, wherever a listing before left off.
TEST_F(InstallFolderTest, AFolderIsListedThroughItsDescriptor)
{
    std::ofstream(m_folder + "/a") << "a";
    fs::create_directories(m_folder + "/b");
    ASSERT_EQ(symlink("/nonexistent", (m_folder + "/c").c_str()), 0);
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
    ASSERT_TRUE(folder) << error;
    for (int time = 0; time < 2; ++time) {
        std::vector<std::string> names;
        ASSERT_TRUE(Platform::ListFolder(folder.Fd(), names));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    }
    std::vector<std::string> names;
    EXPECT_FALSE(Platform::ListFolder(-1, names));
    EXPECT_TRUE(names.empty());
    // A folder where a file was expected is said so, in words of its own.
    EXPECT_FALSE(folder.OpenFile("b", O_RDONLY, error));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(error, "\"" + m_folder + "/b\" is a folder, not a file");
}

// A folder named by its path is walked from "/" once per process: the
// folder of each file in it, and its other spellings, are reached from the
// folders kept before. One renamed, removed or replaced by a link meanwhile
// is reached as it is now, and the link is judged as on the first walk.
TEST_F(InstallFolderTest, AFolderIsWalkedFromTheRootOncePerProcess)
{
    const std::string statistics = m_root + "/Statistics";
    const std::string shared = m_root + "/shared";  // the group may write it
    fs::create_directories(statistics);
    fs::create_directories(shared + "/day");
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    std::string error, name;
    const unsigned long before = Platform::FolderWalksFromRoot();
    for (int time = 0; time < 3; ++time) {
        EXPECT_TRUE(Platform::InstallFolder::Open(m_folder, error)) << error;
        EXPECT_TRUE(Platform::InstallFolder::OfFile(m_folder + "/2026.12.16_00001.txt", name, error)) << error;
        EXPECT_TRUE(Platform::InstallFolder::Open(statistics + "/", error)) << error;
        EXPECT_TRUE(Platform::InstallFolder::Open(m_root + "//./Statistics", error)) << error;
        EXPECT_TRUE(Platform::InstallFolder::Open(shared + "/day", error)) << error;
    }
    EXPECT_LE(Platform::FolderWalksFromRoot() - before, 1u);  // none once another test walked the temporary folder

    const auto namesIn = [&](const std::string& path) {
        std::vector<std::string> names;
        const Platform::InstallFolder folder = Platform::InstallFolder::Open(path, error);
        EXPECT_TRUE(folder) << error;
        if (folder)
            Platform::ListFolder(folder.Fd(), names);
        return names;
    };
    ASSERT_EQ(rename(statistics.c_str(), (statistics + ".old").c_str()), 0);
    fs::create_directories(statistics);
    std::ofstream(statistics + "/renamed") << "";
    EXPECT_EQ(namesIn(statistics), std::vector<std::string>{"renamed"});
    fs::remove_all(statistics);
    fs::create_directories(statistics);
    std::ofstream(statistics + "/removed") << "";
    EXPECT_EQ(namesIn(statistics), std::vector<std::string>{"removed"});
    fs::remove_all(statistics);
    ASSERT_EQ(symlink(m_outside.c_str(), statistics.c_str()), 0);  // a folder only root may write: followed
    EXPECT_EQ(namesIn(statistics), std::vector<std::string>{"secret"});

    fs::remove_all(shared + "/day");
    ASSERT_EQ(symlink(m_outside.c_str(), (shared + "/day").c_str()), 0);
    EXPECT_FALSE(Platform::InstallFolder::Open(shared + "/day", error));
    EXPECT_EQ(errno, ELOOP);
}

}  // namespace

// A kept folder is used only while its whole path still leads to it, links
// followed: a folder behind a link moved away and made anew, a folder whose
// link now leads elsewhere, and one below a renamed folder are reached as
// they are now, not as the first walk found them.
TEST_F(InstallFolderTest, AFolderIsFoundAgainWhereItsPathLeadsNow)
{
    const std::string spool = m_root + "/spool";
    const std::string install = m_root + "/install";
    fs::create_directories(spool + "/Pickup");
    fs::create_directories(install);
    ASSERT_EQ(symlink((spool + "/Pickup").c_str(), (install + "/Pickup").c_str()), 0);
    fs::create_directories(install + "/Logs");
    std::string error;
    const auto namesIn = [&](const std::string& path) {
        std::vector<std::string> names;
        const Platform::InstallFolder folder = Platform::InstallFolder::Open(path, error);
        EXPECT_TRUE(folder) << path << ": " << error;
        if (folder)
            Platform::ListFolder(folder.Fd(), names);
        std::sort(names.begin(), names.end());
        return names;
    };
    std::ofstream(spool + "/Pickup/first") << "";
    std::ofstream(install + "/Logs/first") << "";
    EXPECT_EQ(namesIn(install + "/Pickup"), std::vector<std::string>{"first"});
    EXPECT_EQ(namesIn(install + "/Logs"), std::vector<std::string>{"first"});

    // Behind the link: moved away and made anew.
    ASSERT_EQ(rename((spool + "/Pickup").c_str(), (spool + "/Pickup.old").c_str()), 0);
    fs::create_directories(spool + "/Pickup");
    std::ofstream(spool + "/Pickup/remade") << "";
    EXPECT_EQ(namesIn(install + "/Pickup"), std::vector<std::string>{"remade"});

    // The link replaced by one that leads elsewhere.
    fs::create_directories(spool + "/Other");
    std::ofstream(spool + "/Other/other") << "";
    ASSERT_EQ(symlink((spool + "/Other").c_str(), (install + "/Pickup.new").c_str()), 0);
    ASSERT_EQ(rename((install + "/Pickup.new").c_str(), (install + "/Pickup").c_str()), 0);
    EXPECT_EQ(namesIn(install + "/Pickup"), std::vector<std::string>{"other"});

    // The installation folder renamed and made anew: its folders are the new ones.
    ASSERT_EQ(rename(install.c_str(), (install + ".old").c_str()), 0);
    fs::create_directories(install + "/Logs");
    std::ofstream(install + "/Logs/new") << "";
    ASSERT_EQ(symlink((spool + "/Pickup.old").c_str(), (install + "/Pickup").c_str()), 0);
    EXPECT_EQ(namesIn(install + "/Logs"), std::vector<std::string>{"new"});
    EXPECT_EQ(namesIn(install + "/Pickup"), std::vector<std::string>{"first"});

    // Nothing changed: no walk from "/" again.
    const unsigned long before = Platform::FolderWalksFromRoot();
    EXPECT_EQ(namesIn(install + "/Pickup"), std::vector<std::string>{"first"});
    EXPECT_EQ(namesIn(install + "/Logs"), std::vector<std::string>{"new"});
    EXPECT_EQ(Platform::FolderWalksFromRoot(), before);
}
