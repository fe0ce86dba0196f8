/*
 * Tests the registry file on disk. It covers the regedit text written and hand-written text read
 * back, outside edits seen through open handles, and atomic rewrites that keep the file's mode and
 * group. It also covers damaged files being refused and left untouched, writers in two processes,
 * readers on many threads, and the writers' lock file. Finally it checks the ANSI code page
 * setting, the default file places and the kept fuzz inputs. Every test runs in the
 * RegistryTestFolder fixture, whose m_machineFile, m_userFile and m_folder give the paths used.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/registry/fuzz/RegistryTextFuzzEntry.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryLock.h"
#include "platform/registry/tests/RegistryTestFolder.h"
#include "platform/win32/AnsiCodePageSetting.h"

namespace {

using RegistryFileTest = RegistryTestFolder;

const char kOrdanzaKey[] = "Software\\Karvelo\\Ordanza";

// Creates the key along with any missing parent, then sets one DWORD; the first failing status is
// what is returned.
LONG SetDword(HKEY root, const char* keyName, const char* name, DWORD value)
{
    CRegKey key;
    const LONG status = key.Create(root, keyName);
    return status != ERROR_SUCCESS ? status : key.SetDWORDValue(name, value);
}

// Opens read-only, so a missing key returns the open's error rather than a query's.
LONG GetDword(HKEY root, const char* keyName, const char* name, DWORD& value)
{
    CRegKey key;
    const LONG status = key.Open(root, keyName, KEY_READ);
    return status != ERROR_SUCCESS ? status : key.QueryDWORDValue(name, value);
}

// Sorted so the comparison with an expected list does not depend on directory order.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RegistryFileTest, WritesReadableRegeditText)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kOrdanzaKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("ADCacheTTL", 0xb4), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Folder", "C:\\Kv \"x\""), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Path", "%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue("Bytes", "\x01\xff", 2), ERROR_SUCCESS);
    // Creates the subkey EventSink and sets ProcessorModule in it, which becomes its own section
    // after its parent.
    ASSERT_EQ(key.SetKeyValue("EventSink", "KvOrdzProc.so", "ProcessorModule"), ERROR_SUCCESS);
    // Each parent gets its own empty section first. A dword is written as 8 hex digits, and
    // backslash and quote are escaped inside strings. REG_EXPAND_SZ becomes hex(2) bytes ending in
    // its terminator, and values keep the order they were set in.
    EXPECT_EQ(ReadFile(m_machineFile),
              "REGEDIT4\n"
              "\n[HKEY_LOCAL_MACHINE\\Software]\n"
              "\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo]\n"
              "\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\n"
              "\"ADCacheTTL\"=dword:000000b4\n"
              "\"Folder\"=\"C:\\\\Kv \\\"x\\\"\"\n"
              "\"Path\"=hex(2):25,54,45,4d,50,25,00\n"
              "\"Bytes\"=hex:01,ff\n"
              "\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza\\EventSink]\n"
              "\"ProcessorModule\"=\"KvOrdzProc.so\"\n");
}

TEST_F(RegistryFileTest, ReadsHandWrittenText)
{
    // The reader must accept CRLF line ends, a ';' comment line, spaces around "=", a short
    // "dword:B4", and a hex list continued by a trailing backslash.
    WriteFile(m_machineFile,
              "REGEDIT4\r\n"
              "; written by hand\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\r\n"
              "  \"ADCacheTTL\" = dword:B4\r\n"
              "\"Long\"=hex:01,02,\\\r\n"
              "  03,04\r\n"
              "[HKEY_CLASSES_ROOT\\KvTest.Thing]\r\n"
              "@=\"Thing Class\"\r\n");
    DWORD ttl = 0;
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "ADCacheTTL", ttl), ERROR_SUCCESS);
    EXPECT_EQ(ttl, 0xb4u);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kOrdanzaKey, KEY_READ), ERROR_SUCCESS);
    char bytes[8];
    ULONG size = sizeof bytes;
    ASSERT_EQ(key.QueryBinaryValue("Long", bytes, &size), ERROR_SUCCESS);
    // The two lines of the continued hex list join into four bytes.
    EXPECT_EQ(std::string(bytes, size), "\x01\x02\x03\x04");
    CStringA description;
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "KvTest.Thing", KEY_READ), ERROR_SUCCESS);
    // A null name reads the default value, written as "@" in the file.
    ASSERT_EQ(key.QueryStringValue(nullptr, description), ERROR_SUCCESS);
    EXPECT_EQ(description, "Thing Class");
}

TEST_F(RegistryFileTest, OutsideEditsAreSeen)
{
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "ADCacheTTL", 180), ERROR_SUCCESS);
    CRegKey key;  // an open handle sees the new file too
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kOrdanzaKey, KEY_READ), ERROR_SUCCESS);

    WriteFile(m_machineFile, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\n"
                             "\"ADCacheTTL\"=dword:0000003c\n");
    DWORD ttl = 0;
    // The handle opened before the file was replaced reads the new text: dword:0000003c is 60.
    EXPECT_EQ(key.QueryDWORDValue("ADCacheTTL", ttl), ERROR_SUCCESS);
    EXPECT_EQ(ttl, 60u);

    // Edited in place, as an editor that does not rename would.
    std::ofstream(m_machineFile, std::ios::binary | std::ios::trunc)
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\n\"ADCacheTTL\"=dword:10\n";
    // The file was truncated and rewritten in place rather than renamed, and the change is still
    // seen; "dword:10" is hex, so 16.
    EXPECT_EQ(key.QueryDWORDValue("ADCacheTTL", ttl), ERROR_SUCCESS);
    EXPECT_EQ(ttl, 16u);

    // A write starts from the file as it is now, so the outside value stays.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "ADNotExistingCacheTTL", 300), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue("ADCacheTTL", ttl), ERROR_SUCCESS);
    EXPECT_EQ(ttl, 16u);

    std::filesystem::remove(m_machineFile);
    // With the file removed, the key under the open handle no longer exists.
    EXPECT_EQ(key.QueryDWORDValue("ADCacheTTL", ttl), ERROR_KEY_DELETED);
}

TEST_F(RegistryFileTest, RewritesAtomicallyKeepingPermissionsAndGroup)
{
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "A", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, kOrdanzaKey, "A", 1), ERROR_SUCCESS);
    // New files: the machine's for its group too, the user's for the user.
    struct stat created {};
    ASSERT_EQ(::stat(m_machineFile.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(m_userFile.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0600u);

    ASSERT_EQ(::chmod(m_machineFile.c_str(), 0604), 0);
    const gid_t group = ::getegid() == 0 ? 1 : ::getegid();  // another group where we may give it
    ASSERT_EQ(::chown(m_machineFile.c_str(), static_cast<uid_t>(-1), group), 0);
    struct stat before {};
    ASSERT_EQ(::stat(m_machineFile.c_str(), &before), 0);
    // A reader that opened the old file keeps reading the whole old file.
    std::ifstream oldReader(m_machineFile, std::ios::binary);

    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "B", 2), ERROR_SUCCESS);
    struct stat after {};
    ASSERT_EQ(::stat(m_machineFile.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file was renamed into place
    // Mode 0604 and the chosen group pass from the old file to its replacement.
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_gid, group);
    std::ostringstream oldText;
    oldText << oldReader.rdbuf();
    // The old reader still holds the old file: "A" is in it and "B" is not.
    EXPECT_EQ(oldText.str().find("\"B\""), std::string::npos);
    EXPECT_NE(oldText.str().find("\"A\"=dword:00000001"), std::string::npos);
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(m_folder), (std::vector<std::string>{"registry.reg", "registry.reg.lock", "user"}));
}

TEST_F(RegistryFileTest, DamagedFileReadsEmptyAndIsNotOverwritten)
{
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\n";
    const struct {
        std::string text;
        const char* complaint;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\Software]\n", "line 1"},
        {"REGEDIT4\n" + key + "\"AnsiCodePage\"=dword:1234567890\n", "line 3"},
        {"REGEDIT4\n" + key + "\"AnsiCodePage\"=\"unterminated\n", "line 3"},
        {"REGEDIT4\n\"AnsiCodePage\"=dword:0\n", "line 2"},
        {"REGEDIT4\n[HKEY_USERS\\x]\n", "line 2"},
        {"REGEDIT4\n" + key + "\"x\"=hex:1,zz\n", "line 3"},
        {"REGEDIT4\n" + key + "\"y\"=dword:1\n\"x\"=hex:123456789abcdef0123\n", "line 4"},
        {"REGEDIT4\n" + key + "\"x\"=hex:01,\\\n", "line 3"},
        {"REGEDIT4\n" + key + "\"x\"=-\n", "line 3"},
        {"REGEDIT4\n" + key + "\"C:\\path\"=\"x\"\n", "line 3"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software]\n", "line 2"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\\\x]\n", "line 2"},
        {std::string("REGEDIT4\n\0\n", 11), "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(m_machineFile, c.text);
        // stderr is captured across the three calls so the complaint can be checked for the file
        // path, the word "damaged" and the line.
        testing::internal::CaptureStderr();
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOrdanzaKey, 0, KEY_READ, &opened), ERROR_BADDB);
        // A damaged hive refuses writes as well as reads, so nothing is built on a tree that lost
        // data.
        EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "AnsiCodePage", 1252), ERROR_BADDB);
        // The setting reads as 0, the same as when no value is found.
        EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 0u);
        const std::string complaint = testing::internal::GetCapturedStderr();
        EXPECT_NE(complaint.find(m_machineFile), std::string::npos) << complaint;
        EXPECT_NE(complaint.find("damaged"), std::string::npos) << complaint;
        EXPECT_NE(complaint.find(c.complaint), std::string::npos) << complaint;
        // The refused write must leave the damaged text byte for byte as it was.
        EXPECT_EQ(ReadFile(m_machineFile), c.text);
    }

    // Once mended, it reads again.
    WriteFile(m_machineFile, "REGEDIT4\n" + key + "\"AnsiCodePage\"=dword:000004e4\n");
    // 0x4e4 is 1252, so the mended file is read normally again.
    EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 1252u);
}

TEST_F(RegistryFileTest, EveryPrefixOfAFileLoadsWithoutHarm)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kOrdanzaKey), ERROR_SUCCESS);
    // A 60-byte binary value, a quoted string with escapes and a dword give the cuts many
    // different places to fall.
    std::string binary(60, '\x5a');
    ASSERT_EQ(key.SetBinaryValue("Binary", binary.data(), 60), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Text", "a \"quoted\" \\ text"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Number", 7), ERROR_SUCCESS);
    key.Close();
    const std::string text = ReadFile(m_machineFile);
    testing::internal::CaptureStderr();
    // n runs from 0 to size-1, so every strict prefix is tried, starting with the empty file. Each
    // must open the key, lack it, or be refused as damaged, and nothing else.
    for (size_t n = 0; n < text.size(); ++n) {
        WriteFile(m_machineFile, text.substr(0, n));
        HKEY opened = nullptr;
        const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOrdanzaKey, 0, KEY_READ, &opened);
        EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_BADDB) << n;
        if (opened)
            RegCloseKey(opened);
    }
    // Discards the complaints printed for the refused prefixes.
    testing::internal::GetCapturedStderr();
}

TEST_F(RegistryFileTest, WritersInTwoProcessesKeepEachOthersValues)
{
    constexpr int kValues = 25;
    int go[2];
    // The pipe lets both processes start at once: the child blocks on one byte until the parent
    // writes it.
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "Child" : "Parent";
    // The child reports only through its exit status: 1 when the start byte never came or any
    // write failed.
    if (child == 0) {
        char start;
        ::close(go[1]);
        const bool started = ::read(go[0], &start, 1) == 1;
        bool ok = started;
        for (int i = 0; i < kValues && ok; ++i)
            ok = SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, (who + std::to_string(i)).c_str(),
                          static_cast<DWORD>(i)) == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "!", 1), 1);
    ::close(go[1]);
    // Both processes write different names into the same key, one at a time each.
    for (int i = 0; i < kValues; ++i)
        EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, (who + std::to_string(i)).c_str(), static_cast<DWORD>(i)),
                  ERROR_SUCCESS);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // All 50 values must be present, so neither process's rewrite dropped a value the other had
    // written in between.
    for (const char* writer : {"Child", "Parent"})
        for (int i = 0; i < kValues; ++i) {
            DWORD value = 0xFFFFFFFF;
            EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, (writer + std::to_string(i)).c_str(), value),
                      ERROR_SUCCESS)
                << writer << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
}

// Readers on many threads share the hive last read, without a lock held
// while they read: each sees one whole value, the old or the new, never a
// tree being replaced under it.
TEST_F(RegistryFileTest, ReadersOnManyThreadsSeeWholeValuesWhileAnotherThreadChangesThem)
{
    constexpr int kChanges = 100;
    // All of one length: a reader that asks for the size first never finds
    // the value grown.
    const auto textOf = [](int i) { return std::to_string(1000 + i) + std::string(60, static_cast<char>('a' + i % 26)); };
    CRegKey writer;
    ASSERT_EQ(writer.Create(HKEY_LOCAL_MACHINE, kOrdanzaKey), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetStringValue("Text", textOf(0).c_str()), ERROR_SUCCESS);
    std::atomic<bool> written{false};
    std::vector<std::future<std::string>> readers;
    for (int r = 0; r < 4; ++r)
        readers.push_back(std::async(std::launch::async, [&written, &textOf]() -> std::string {
            CRegKey key;
            if (key.Open(HKEY_LOCAL_MACHINE, kOrdanzaKey, KEY_READ) != ERROR_SUCCESS)
                return "the key cannot be opened";
            for (bool last = false; !last;) {
                // The flag is read before the query, so once it is true that query follows every
                // change and must show number 100.
                last = written.load();  // one more reading after the last change
                CStringA text;
                if (const LONG status = key.QueryStringValue("Text", text); status != ERROR_SUCCESS)
                    return "the value cannot be read: " + std::to_string(status);
                const std::string value = text.str();
                // atoi takes the leading number. An i outside 0..100, or letters that do not match
                // textOf(i), mean bytes mixed from two writes.
                const int i = std::atoi(value.c_str()) - 1000;
                if (i < 0 || i > kChanges || value != textOf(i))
                    return "a torn value: " + value;
                if (last && i != kChanges)
                    return "the last change is not seen: " + value;
            }
            return "";
        }));
    // The writer runs on this thread while the 4 readers loop; setting written only after the last
    // change ends them.
    for (int i = 1; i <= kChanges; ++i)
        ASSERT_EQ(writer.SetStringValue("Text", textOf(i).c_str()), ERROR_SUCCESS);
    written = true;
    for (auto& reader : readers)
        EXPECT_EQ(reader.get(), "");
}

// The writers' lock is a file nobody else may open. Whatever stands at its
// name (an older lock file any account may open, and holds; another user's;
// a link; a FIFO) is replaced, neither used nor followed, so a write goes
// on at once.
TEST_F(RegistryFileTest, TheWritersLockIsOpenToNobodyElse)
{
    // Used only when the test runs as root: as the owner of a planted lock, and as the account a
    // child drops to.
    constexpr uid_t kOtherUser = 64998;
    const std::string lock = m_machineFile + ".lock", outside = m_folder + "/outside";
    enum class Found { Nothing, WideAndHeld, Others, Link, Fifo };
    for (const Found found : {Found::Nothing, Found::WideAndHeld, Found::Others, Found::Link, Found::Fifo}) {
        SCOPED_TRACE(static_cast<int>(found));
        // Each case starts from an empty lock name and a fresh outside file that a followed link
        // would overwrite.
        std::filesystem::remove(lock);
        std::ofstream(outside) << "kept";
        int held = -1;
        switch (found) {
        case Found::Nothing:
            break;
        case Found::WideAndHeld:
            // Open to all readers and held with flock by this test, so a writer that used this
            // file would block.
            held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::fchmod(held, 0644), 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            break;
        case Found::Others:
            // Giving a file to another account needs root, so this case is skipped otherwise.
            if (::geteuid() != 0)
                continue;
            std::ofstream(lock) << "";
            ASSERT_EQ(::chown(lock.c_str(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            break;
        case Found::Link:
            ASSERT_EQ(::symlink(outside.c_str(), lock.c_str()), 0);
            break;
        case Found::Fifo:
            // A FIFO any account may open; opening it to read could block until a writer appears.
            ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
            break;
        }
        auto write = std::async(std::launch::async,
                                [] { return SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "Value", 1); });
        const bool ended = write.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the write waited for a lock another account may hold";
        // The held lock is released only after the wait, so a writer that used it would still be
        // blocked when the 60 seconds end.
        if (held >= 0)
            ::close(held);
        EXPECT_EQ(write.get(), ERROR_SUCCESS);
        struct stat st {};
        // lstat, so a link left at the lock's name shows as a link rather than as its target.
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(ReadFile(outside), "kept");
        if (::geteuid() == 0) {
            const pid_t child = ::fork();
            // As root, a child drops its extra groups, then its group and user, and must get
            // EACCES opening the lock.
            if (child == 0)
                ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 &&
                                ::open(lock.c_str(), O_RDONLY) < 0 && errno == EACCES
                            ? 0
                            : 1);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user opens the lock";
        }
    }
}

// A lock held by another writer is waited for within a bound, and said so.
TEST_F(RegistryFileTest, AHeldLockIsWaitedForWithinABound)
{
    Platform::RegistryLock first, second;
    std::string problem;
    // The two objects open the file separately, so flock makes them conflict even inside one
    // process.
    ASSERT_TRUE(first.Take(m_machineFile, std::chrono::milliseconds(0), problem)) << problem;
    EXPECT_FALSE(second.Take(m_machineFile, std::chrono::milliseconds(200), problem));
    // After 200 ms the second Take gives up with EWOULDBLOCK, and its message names the lock file
    // and the bound.
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_NE(problem.find("registry.reg.lock is held by another process for longer than 200 ms"), std::string::npos)
        << problem;
}

TEST_F(RegistryFileTest, AnsiCodePageComesFromTheMachineHive)
{
    EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 0u);  // no file
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kOrdanzaKey, "AnsiCodePage", 1252), ERROR_SUCCESS);
    EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 1252u);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kOrdanzaKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("AnsiCodePage", "1252"), ERROR_SUCCESS);
    EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 0u);  // not a DWORD
    // The user's hive does not count.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, kOrdanzaKey, "AnsiCodePage", 1251), ERROR_SUCCESS);
    // Still 0: the machine's value is now a string, and the user's DWORD is ignored.
    EXPECT_EQ(Platform::ReadAnsiCodePageSetting(), 0u);
}

TEST_F(RegistryFileTest, UsualPlacesAreBesideTheLibraryAndInTheUserConfig)
{
    // Empty paths drop the test folder's files, so the default places are computed.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser, "");
    const std::string machine = Platform::GetRegistryFilePath(Platform::RegistryHive::Machine);
    // The machine file lies in the same folder as the platform shared library.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(machine).parent_path() / "libkvplatform.so"))
        << machine;
    EXPECT_EQ(std::filesystem::path(machine).filename(), "registry.reg");
    const std::string user = Platform::GetRegistryFilePath(Platform::RegistryHive::CurrentUser);
    EXPECT_NE(user.find("/Karvelo/Ordanza/registry.reg"), std::string::npos) << user;
}

// Inputs the registry text fuzzer keeps: what is read from them is written
// and read back the same.
TEST(RegistryTextTest, KeptFuzzInputs)
{
    // Each input kept in the test data folder must pass the same check the fuzzer runs.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz-registry-text")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(RegistryTextFuzz::WrittenTextReadsBackTheSame(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                  bytes.size()))
            << entry.path();
    }
}

}  // namespace
