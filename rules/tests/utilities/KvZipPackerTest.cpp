/*
 * Tests KvZipPacker by packing files from a test folder and reading the archive back with minizip
 * and the unzip tool. SetUp writes three log files (one over 16 KiB, one short and one empty) and
 * gives them all the same fixed modification time, so the entries' DOS dates can be predicted.
 * Pack is expected to return 0 and to append to an existing archive. It must raise a
 * KvExceptionText when a source file or the archive cannot be opened.
 */
#include "rules/KvZipPacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "rules/tests/support/ZipReader.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using Entry = TestSupport::ZipEntry;
using TestSupport::ReadZip;

// Collects the command's standard output until fread returns 0. Returns an empty string if popen
// fails, and ignores the exit status.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The local DOS date and time of a moment, as a zip entry holds it.
unsigned long DosDate(time_t t)
{
    // Years since 1980 go from bit 25, the month (1 to 12) from bit 21, the day from bit 16, the
    // hour from bit 11 and the minute from bit 5. Seconds are halved into the low five bits, so
    // 14:30:41 stores 14 << 11, 30 << 5 and 20.
    struct tm local;
    localtime_r(&t, &local);
    return (static_cast<unsigned long>(local.tm_year - 80) << 25) | (static_cast<unsigned long>(local.tm_mon + 1) << 21) |
           (static_cast<unsigned long>(local.tm_mday) << 16) | (static_cast<unsigned long>(local.tm_hour) << 11) |
           (static_cast<unsigned long>(local.tm_min) << 5) | (static_cast<unsigned long>(local.tm_sec) / 2);
}

class KvZipPackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string big;
        for (int i = 0; i < 5000; ++i)
            big += "line " + std::to_string(i * 7919 % 10007) + "\r\n";  // more than one 16 KiB block
        m_files = {m_folder.Write("logs/one.txt", big), m_folder.Write("logs/two.txt", "second\n"),
                   m_folder.Write("logs/empty.txt", "")};
        const time_t mtime = 1700000000;  // 2023-11-14
        // Access and modification time are both set to mtime.
        const struct utimbuf times{mtime, mtime};
        for (const std::string& f : m_files)
            ::utime(f.c_str(), &times);
        m_dosDate = DosDate(mtime);
    }

    TestFolder m_folder;
    std::vector<std::string> m_files;
    unsigned long m_dosDate = 0;
};

TEST_F(KvZipPackerTest, PacksFilesAsDeflatedEntriesByFileName)
{
    const std::string zipPath = m_folder.Path("out.zip");
    // false names entries by file name alone. The default keeps the path, as the next test shows.
    KvZipPacker packer(zipPath.c_str(), false);
    for (const std::string& f : m_files)
        packer.AddFile(f.c_str());
    EXPECT_EQ(packer.Pack(), 0);

    const std::vector<Entry> entries = ReadZip(zipPath);
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"one.txt", "two.txt", "empty.txt"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        // 8 is the zip method number for deflate, expected even for the empty file.
        EXPECT_EQ(entries[i].method, 8);
        EXPECT_EQ(entries[i].dosDate, m_dosDate);
        EXPECT_EQ(entries[i].content, ReadFile(m_files[i]));
    }

    // The zip tool agrees: it lists the entries and extracts the same bytes.
    const std::string listing = RunCommand("unzip -l '" + zipPath + "'");
    for (const char* name : names)
        EXPECT_NE(listing.find(name), std::string::npos) << listing;
    const std::string extracted = m_folder.Path("extracted");
    RunCommand("unzip -q -d '" + extracted + "' '" + zipPath + "'");
    for (size_t i = 0; i < m_files.size(); ++i)
        EXPECT_EQ(ReadFile(extracted + "/" + names[i]), ReadFile(m_files[i])) << names[i];
    // unzip -t checks every entry's CRC.
    EXPECT_NE(RunCommand("unzip -t '" + zipPath + "'").find("No errors detected"), std::string::npos);
}

TEST_F(KvZipPackerTest, KeepPathsNamesEntriesByPathWithoutLeadingSlash)
{
    const std::string zipPath = m_folder.Path("paths.zip");
    KvZipPacker packer(zipPath.c_str());
    packer.AddFile(m_files[1].c_str());
    packer.Pack();
    const std::vector<Entry> entries = ReadZip(zipPath);
    ASSERT_EQ(entries.size(), 1u);
    // With paths kept, the entry name is the absolute path minus its leading slash. EntryName
    // turns backslashes into slashes.
    EXPECT_EQ("/" + entries[0].name, m_files[1]);
    EXPECT_EQ(packer.EntryName("Logs\\a.txt"), "Logs/a.txt");
}

TEST_F(KvZipPackerTest, AddsToAnExistingArchive)
{
    const std::string zipPath = m_folder.Path("grow.zip");
    {
        // The scope destroys the first packer before the second opens the same file.
        KvZipPacker first(zipPath.c_str(), false);
        first.AddFile(m_files[0].c_str());
        first.Pack();
    }
    KvZipPacker second(zipPath.c_str(), false);
    second.AddFile(m_files[1].c_str());
    second.Pack();
    const std::vector<Entry> entries = ReadZip(zipPath);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "one.txt");
    EXPECT_EQ(entries[1].name, "two.txt");
}

TEST_F(KvZipPackerTest, MissingFileRaisesAndKeepsTheEntriesBeforeIt)
{
    const std::string zipPath = m_folder.Path("partial.zip");
    const std::string missing = m_folder.Path("logs/missing.txt");
    KvZipPacker packer(zipPath.c_str(), false);
    packer.AddFile(m_files[1].c_str());
    // The missing file sits between two good ones. Pack raises there, so the third file is never
    // packed.
    packer.AddFile(missing.c_str());
    packer.AddFile(m_files[0].c_str());
    try {
        packer.Pack();
        FAIL() << "no exception";
    } catch (const Error::KvExceptionText& e) {
        EXPECT_EQ(std::string(e.GetErrorText()), "Error opening '" + missing + "' for reading");
        EXPECT_EQ(e.GetLine(), 0);
    }
    // The archive was closed: readable, with the entry finished before.
    const std::vector<Entry> entries = ReadZip(zipPath);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "two.txt");
}

TEST_F(KvZipPackerTest, UnopenableArchiveRaises)
{
    // A file that is not a zip must be left byte for byte as it was.
    const std::string notZip = m_folder.Write("not.zip", "this is not a zip archive");
    KvZipPacker packer(notZip.c_str(), false);
    packer.AddFile(m_files[1].c_str());
    try {
        packer.Pack();
        FAIL() << "no exception";
    } catch (const Error::KvExceptionText& e) {
        EXPECT_EQ(std::string(e.GetErrorText()), "Error opening '" + notZip + "'");
    }
    EXPECT_EQ(ReadFile(notZip), "this is not a zip archive");
}

}  // namespace
