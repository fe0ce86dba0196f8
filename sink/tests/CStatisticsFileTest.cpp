/*
 * Checks how statistics rows are formatted and how the statistics service keeps one CSV file per
 * day in the fixture's Statistics folder. FormatRecord and GetHeader are checked on a bare
 * CStatisticsFile; the other checks go through the service and read the files back under the
 * fixture clock's day. Together they require one header at the head of each file and rows appended
 * across reopens and restarts. They also require a new file when the folder changes or the clock
 * passes midnight, and the deletion of dated files beyond the days to keep.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "sink/CStatisticsFileImpl.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

class StatisticsTest : public SinkFilesFixture {
protected:
    std::string CsvPath(const std::string& name) const { return StatisticsFolder() + "/" + name; }
    static void Write(IStatisticsFile& file, const char* subject)
    {
        // Nine fields per row; only the subject varies, so each row can be found in the file by
        // it.
        EXPECT_EQ(file.WriteEntry(subject, "d", "s", "r", "1", "0", "", "outgoing", "R"), S_OK);
    }
    // The file of the day `age` days before `today`; every other one is no CSV.
    static std::string DatedName(time_t today, int age)
    {
        // Steps back whole days of 86400 seconds and names them in UTC through gmtime_r, so names
        // do not depend on the local zone. Odd ages end in .csv; even ones, today's included, end
        // in .txt.
        const time_t when = today - age * 86400;
        struct tm t {};
        gmtime_r(&when, &t);
        char name[32];
        snprintf(name, sizeof name, "%d.%02d.%02d.%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                 age % 2 ? "csv" : "txt");
        return name;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // Each search resumes one past the last match, so overlapping matches count: "aa" is found
        // twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(StatisticsTest, QuotesOnlyValuesHoldingTheQuoteOrTheSeparator)
{
    struct Case {
        const char* separator;
        std::vector<CStringA> values;
        const char* record;
    };
    // Every record has nine fields. Two values get seven trailing separators; ten values are all
    // written with nine separators, none dropped. A value is quoted only when it holds a quote or
    // the whole separator, with its quotes doubled. "<TAB>" stands for a tab, while "<tab>" is
    // written literally. With an empty separator every value is quoted: two quotes for an empty
    // field, four for a lone quote.
    const Case cases[] = {
        {";", {"a;b", "c"}, "\"a;b\";c;;;;;;;"},
        {";", {"say \"hi\"", "x y"}, "\"say \"\"hi\"\"\";x y;;;;;;;"},
        {"<TAB>", {"a\tb", "c;d"}, "\"a\tb\"\tc;d\t\t\t\t\t\t\t"},
        {"<tab>", {"a<tab>b", "c"}, "\"a<tab>b\"<tab>c<tab><tab><tab><tab><tab><tab><tab>"},
        {", ", {"a, b", "a,b"}, "\"a, b\", a,b, , , , , , , "},
        {"", {"a", "", "\""}, "\"a\"" "\"\"" "\"\"\"\"" "\"\"\"\"\"\"\"\"\"\"\"\""},
        {";", {"1", "2", "3", "4", "5"}, "1;2;3;4;5;;;;"},
        {";", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "1;2;3;4;5;6;7;8;9;10"},
        {";", {"line\r\nbreak"}, "line\r\nbreak;;;;;;;;"},
    };
    CStatisticsFile file;
    for (const Case& c : cases) {
        file.SetSeparator(c.separator);
        EXPECT_EQ(std::string(file.FormatRecord(c.values)), c.record) << c.separator;
    }
    // The header keeps the same rule: under a space separator, every name holding a space is
    // quoted.
    file.SetSeparator(" ");
    EXPECT_EQ(std::string(file.GetHeader()),
              "subject \"date time delivery\" \"sender address\" recipients \"message size\" \"attachments count\" "
              "\"attachments list\" \"internal/incoming or outgoing\" \"rules applied\"");
}

TEST_F(StatisticsTest, WritesHeaderAndRowsWithEverySeparatorExactly)
{
    auto service = MakeService<CStatisticsFileImpl>();
    IStatisticsFile& stats = *service;
    // Rows go into one file under changing separators, with nullptr fields written empty; the
    // bytes must match the golden file exactly.
    stats.CheckNewDay();
    stats.SetSeparator(";");
    stats.WriteEntry("Quarterly report", "2026-12-14 08:30:05", "anna@example.com", "bob@example.org;carl@example.net",
                     "20480", "2", "a.pdf, b.xlsx", "outgoing", "Default footer");
    stats.WriteEntry("Re: \"Budget\"; Q4", nullptr, "", "line1\r\nline2", "=1+2", "\"", "Za\xbf\xf3\xb3\xe6.doc\ttab",
                     "  spaced  ", "R1;\r\nR2");
    stats.WriteEntry("Plain \"quoted\" word", "", "", "", "", "", "", "", nullptr);
    stats.SetSeparator("<TAB>");
    stats.WriteEntry("a\tb", "d", "x;y", "r", "1", "0", "", "internal/incoming", "");
    stats.SetSeparator(", ");
    stats.WriteEntry("a, b", "a,b", "", "", "", "", "", "", "");
    stats.SetSeparator("");
    stats.WriteEntry("s", "", "q\"", "x", "", "", "", "", "");

    EXPECT_EQ(ReadBytes(CsvPath("2026.12.14.csv")), Golden("statistics_day.csv"));
}

TEST_F(StatisticsTest, UnchangedSettingsKeepTheFileOpenAndWriteOneHeader)
{
    auto service = MakeService<CStatisticsFileImpl>();
    // GetManager identifies the open file; the same value after repeating identical settings shows
    // nothing was reopened.
    const auto manager = service->GetFile().GetManager();
    for (const char* subject : {"one", "two"}) {
        service->CheckNewDay();
        service->SetFolder(StatisticsFolder().c_str());
        service->SetEnabled(true);
        service->SetDaysToKeep(30);
        service->SetSeparator(";");
        Write(*service, subject);
    }
    EXPECT_EQ(service->GetFile().GetManager(), manager);
    const std::string text = ReadBytes(CsvPath("2026.12.14.csv"));
    // One header and three CRLF line ends: the header and two rows.
    EXPECT_EQ(Count(text, "subject;"), 1u);
    EXPECT_EQ(Count(text, "\r\n"), 3u);
}

TEST_F(StatisticsTest, AReopenOnTheSameDayAppendsWithoutASecondHeader)
{
    {
        auto service = MakeService<CStatisticsFileImpl>();
        Write(*service, "before restart");
        service->SetEnabled(false);  // a reopen; rows are still written
        Write(*service, "while disabled");
    }
    // A second service on the same day appends to the first one's file: still one header, four
    // lines in all, and the row written while disabled comes before the restart's.
    auto service = MakeService<CStatisticsFileImpl>();
    Write(*service, "after restart");
    const std::string text = ReadBytes(CsvPath("2026.12.14.csv"));
    EXPECT_EQ(Count(text, "subject;"), 1u);
    EXPECT_EQ(Count(text, "\r\n"), 4u);
    EXPECT_LT(text.find("while disabled"), text.find("after restart"));
}

// The row after the folder was moved away and made anew goes into the new
// folder, under a header of its own.
TEST_F(StatisticsTest, TheRowAfterTheFolderMovedGoesIntoTheFolderAtItsPath)
{
    auto service = MakeService<CStatisticsFileImpl>();
    Write(*service, "before");
    const std::string away = Folder() + "/Statistics.moved";
    std::filesystem::rename(StatisticsFolder(), away);
    std::filesystem::create_directory(StatisticsFolder());
    Write(*service, "after");
    const std::string text = ReadBytes(CsvPath("2026.12.14.csv"));
    // After the rename the path holds an empty folder; the next row starts a new file there with
    // its header, and the moved file gets no row.
    EXPECT_EQ(text.find("subject;"), 0u) << text;
    EXPECT_EQ(Count(text, "\r\n"), 2u) << text;
    EXPECT_NE(text.find("after"), std::string::npos);
    EXPECT_EQ(ReadBytes(away + "/2026.12.14.csv").find("after"), std::string::npos);
}

TEST_F(StatisticsTest, AnotherFolderGetsItsOwnFileAndTheOldOneStays)
{
    auto service = MakeService<CStatisticsFileImpl>();
    Write(*service, "old folder");
    const std::string other = Folder() + "/Other";
    EXPECT_EQ(service->SetFolder(other.c_str()), S_OK);
    Write(*service, "new folder");
    // The old folder's file keeps just its header and one row.
    EXPECT_EQ(Count(ReadBytes(CsvPath("2026.12.14.csv")), "\r\n"), 2u);
    const std::string moved = ReadBytes(other + "/2026.12.14.csv");
    EXPECT_EQ(moved.find("subject;"), 0u);
    EXPECT_NE(moved.find("new folder"), std::string::npos);

    // Another spelling is another folder here, and always a change.
    const auto manager = service->GetFile().GetManager();
    // Folder names are compared as written, so a name that differs only in case opens a new file.
    EXPECT_EQ(service->SetFolder((Folder() + "/OTHER").c_str()), S_OK);
    EXPECT_NE(service->GetFile().GetManager(), manager);
}

TEST_F(StatisticsTest, NullTextsAreRefusedOrWrittenEmpty)
{
    auto service = MakeService<CStatisticsFileImpl>();
    // Null folder and separator are refused with E_FAIL and leave the separator at ";". Null
    // fields are written empty, so the row ends in eight separators and CRLF, the last ten bytes.
    EXPECT_EQ(service->SetFolder(nullptr), E_FAIL);
    EXPECT_EQ(service->SetSeparator(nullptr), E_FAIL);
    EXPECT_EQ(std::string(service->GetFile().GetSeparatorSetting()), ";");
    EXPECT_EQ(service->WriteEntry(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    const std::string text = ReadBytes(CsvPath("2026.12.14.csv"));
    EXPECT_EQ(text.substr(text.size() - 10), ";;;;;;;;\r\n");
}

TEST_F(StatisticsTest, SwitchesAfterMidnightButNotWhenTheClockGoesBack)
{
    auto service = MakeService<CStatisticsFileImpl>();
    Write(*service, "monday");

    // Setting the clock back to the evening before never switches files; the row still goes into
    // the current day's file.
    SetNow(2026, 12, 13, 23, 0, 0);
    service->CheckNewDay();
    Write(*service, "clock set back");
    EXPECT_FALSE(Exists(CsvPath("2026.12.13.csv")));

    SetNow(2026, 12, 15, 0, 0, 1);
    // A row written after midnight but before CheckNewDay still lands in the old file. Only the
    // check moves to the new day's file, which starts with a header; the old file ends with four
    // lines.
    Write(*service, "before the check");
    service->CheckNewDay();
    Write(*service, "tuesday");
    const std::string tuesday = ReadBytes(CsvPath("2026.12.15.csv"));
    EXPECT_EQ(tuesday.find("subject;"), 0u);
    EXPECT_NE(tuesday.find("tuesday"), std::string::npos);
    EXPECT_EQ(Count(ReadBytes(CsvPath("2026.12.14.csv")), "\r\n"), 4u);
}

TEST_F(StatisticsTest, CleanUpKeepsExactlyTheDaysToKeep)
{
    std::filesystem::create_directories(StatisticsFolder());
    const time_t today = m_clock.now;
    // Ages 0 to 40 make 41 dated names, odd ages .csv and even ones .txt.
    for (int age = 0; age <= 40; ++age) {
        WriteBytes(CsvPath(DatedName(today, age)), "x");
    }
    const std::string outside = Folder() + "/outside.csv";
    WriteBytes(outside, "not ours");
    // Names that are no valid date of this form; every one must stay.
    const std::vector<std::string> lookAlikes = {"2026.13.01.csv", "2026.02.30.csv", "1.2.3.csv", "0.0.0.csv",
                                                 "notes.csv",      "2026.11.csv",    "99999999999.1.1.csv"};
    for (const std::string& name : lookAlikes)
        WriteBytes(CsvPath(name), "x");
    // A link to a file outside the folder and a folder, both under old dated names, must stay, and
    // the linked file must be untouched.
    ASSERT_EQ(symlink(outside.c_str(), CsvPath("2020.01.01.csv").c_str()), 0);
    std::filesystem::create_directory(CsvPath("2020.01.02.csv"));

    auto service = MakeService<CStatisticsFileImpl>();
    // With ten days to keep, today and ages 1 to 9 stay. The expected list holds no dated name of
    // age 10 or more, .txt ones included.
    service->SetDaysToKeep(10);
    Write(*service, "row after the clean-up");

    std::vector<std::string> expected = lookAlikes;
    expected.insert(expected.end(), {"2020.01.01.csv", "2020.01.02.csv", "2026.12.14.csv", "2026.12.14.txt"});
    for (int age = 1; age < 10; ++age) {
        expected.push_back(DatedName(today, age));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListNames(StatisticsFolder()), expected);
    EXPECT_EQ(ReadBytes(outside), "not ours");
    EXPECT_NE(ReadBytes(CsvPath("2026.12.14.csv")).find("row after the clean-up"), std::string::npos);
}

TEST_F(StatisticsTest, CleanUpNeverDeletesTheOpenFile)
{
    auto service = MakeService<CStatisticsFileImpl>();
    Write(*service, "first");
    // With zero days to keep, the file open for today survives and takes the next row.
    service->SetDaysToKeep(0);
    Write(*service, "second");
    const std::string text = ReadBytes(CsvPath("2026.12.14.csv"));
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
}

}  // namespace
}  // namespace SinkTest
