/*
 * Checks how CSettingsRules reads settings.dat from a temporary module folder, falls back to
 * sample rules when the file is absent, and writes the file back. Each fixture test writes raw
 * bytes built with the support image helpers, constructs CSettingsRules, calls Load, and then
 * inspects the rules and tool settings, or calls Save and compares the file's bytes. The
 * LoadResult value separates a loaded file from sample rules, a damaged file and an unreadable
 * file. The last two tests exercise LoadShared, which hands one loaded object to several callers,
 * and an installation folder whose name the ANSI code page cannot spell.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/KvMemoryArchive.h"
#include "rules/CRuleDescDisclaimer.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"
#include "rules/CSettingsRules.h"
#include "rules/SampleRuleTexts.h"
#include "rules/tests/support/SettingsImages.h"
#include "rules/tests/support/TempModuleFolder.h"
#include "rules/tests/utilities/TestFolder.h"

using namespace TestSupport;

namespace {

using Result = CSettingsRules::LoadResult;

// Gives each test its own TempModuleFolder, so settings.dat, Logs and Templates start out absent.
// The tests put settings.dat directly inside this folder and expect CSettingsRules to find it
// there.
class SettingsRulesTest : public testing::Test {
protected:
    void WriteFile(const std::vector<uint8_t>& bytes)
    {
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the next Load reads it.
        std::ofstream(folder / "settings.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadFile()
    {
        // A missing file gives an empty vector, because the stream has already failed and the
        // iterators start out at the end.
        std::ifstream in(folder / "settings.dat", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Gives the full path of a name inside the module folder, in the same form the settings store,
    // so a path can be compared with stored paths.
    std::string Under(const char* name) { return folder / name; }

    TempModuleFolder folder;
};

// The full image holds two rules. The filter type ids are compared in list order across accepted
// senders, blocked senders and accepted recipients, so a reordering in Load or Save breaks the
// test as surely as lost bytes do.
TEST_F(SettingsRulesTest, EveryKindLoadsAndSavesBackByteIdentical)
{
    const std::vector<uint8_t> image = FullSettingsImage(Under("Logs"));
    WriteFile(image);
    CSettingsRules settings(nullptr);
    ASSERT_EQ(settings.Load(), Result::Loaded);

    ASSERT_EQ(settings.GetRules().size(), 2u);
    // A reference dynamic_cast throws std::bad_cast when the first rule is not a disclaimer, so a
    // wrong rule type fails the test here instead of being read as garbage.
    const auto& rule = dynamic_cast<const CRuleDescDisclaimer&>(*settings.GetRules()[0]);
    std::vector<int> kinds;
    for (const auto& list : {rule.GetAcceptedSenders(), rule.GetBlockedSenders(), rule.GetAcceptedRecipients()})
        for (const auto& filter : list)
            kinds.push_back(filter->GetTypeId());
    EXPECT_EQ(kinds, (std::vector<int>{1000, 1001, 1002, 1003, 1005, 1008, 1006, 1007}));
    EXPECT_EQ(rule.GetContentFilters()->size(), 2u);
    EXPECT_EQ(settings.GetToolsSettings().GetArchiveFolder(), "/srv/archive");

    // Besides the exact bytes, the loop below checks that Save leaves no entry whose name contains
    // .tmp.
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadFile(), image);
    // Nothing but the file itself is left behind (the defaults folders aside).
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// With no settings.dat, Load gives four disabled sample rules whose templates point into the
// Templates folder. It also creates the Logs folder, but no file is written until Save.
TEST_F(SettingsRulesTest, NoFileGivesTheSampleRules)
{
    CSettingsRules settings(nullptr);
    ASSERT_EQ(settings.Load(), Result::SampleRules);
    const char* names[] = {"Stopka firmowa", "Stopka spersonalizowana", "Stopka poufna", "Stopka ekologiczna"};
    const char* files[] = {"SampleCompany", "SamplePersonal", "SampleConfidential", "SampleQuilvarest"};
    ASSERT_EQ(settings.GetRules().size(), 4u);
    // The expected file starts with the version 2, a value 1 and the rule count 4. Then come the
    // four rule records and the tools block.
    ArchiveBytes expected = ArchiveBytes().Int(2).Int(1).Int(4);
    for (int i = 0; i < 4; ++i) {
        const auto& rule = dynamic_cast<const CRuleDescDisclaimer&>(*settings.GetRules()[i]);
        EXPECT_FALSE(rule.IsEnabled());
        EXPECT_EQ(rule.GetName(), names[i]);
        RuleImage image;
        image.name = names[i];
        // Rule i takes its description from GetSampleText(4 + i), so the first rule uses index 4
        // and the last uses index 7.
        image.description = std::string(GetSampleText(4 + i));
        image.enabled = false;
        image.textPath = Under("Templates") + "/" + files[i] + ".txt";
        image.htmlPath = Under("Templates") + "/" + files[i] + ".html";
        expected.Append(image.Bytes());
    }
    expected.Append(ToolsImage(Under("Logs"), Under("Statistics"), Under("Archive")));
    EXPECT_EQ(GetSampleText(6), "To jest przyk\xb3" "adowa stopka z klauzul\xb9 poufno\x9c" "ci.");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Logs"));
    // Loading the samples must not write settings.dat; the Save below is what creates it.
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.dat"));

    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadFile(), expected.Bytes());
}

TEST_F(SettingsRulesTest, EnglishSamplesNextToTheResourceLibrary)
{
    // Only the presence of this file matters for choosing English samples; a single byte is enough
    // content.
    std::ofstream(folder / kEnglishResourceLibrary).put('x');
    CSettingsRules settings(nullptr);
    ASSERT_EQ(settings.Load(), Result::SampleRules);
    EXPECT_EQ(settings.GetRules()[0]->GetName(), "Company Disclaimer");
    EXPECT_EQ(settings.GetRules()[3]->GetDescription(), "This is a sample ecological personalized disclaimer.");
    // Indexes past the last text, and negative ones, give an empty string instead of failing.
    EXPECT_EQ(GetSampleText(8), "");
    EXPECT_EQ(GetSampleText(-1), "");
    std::filesystem::remove(folder / kEnglishResourceLibrary);
    // The language choice is global and outlives this settings object. Choosing again with the
    // file gone restores the first sample texts, so later tests are unaffected.
    SelectSampleLanguage(nullptr);
    EXPECT_EQ(GetSampleText(0), "Stopka firmowa");
}

TEST_F(SettingsRulesTest, ShortAndOlderFiles)
{
    // A rule record that sets only its name; every other field keeps the RuleImage default.
    RuleImage rule;
    rule.name = "r";

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Result result;
        size_t rules;
        bool toolsRead;
    };
    // The first Int is the file version. In these images the next Ints are a value 1 and the rule
    // count. A version 2 file still ends up with filled tool folders when its tools block is
    // missing. A count larger than the records present, or an Int(7) where the second rule starts,
    // gives Damaged but keeps the rule read before it. A single byte after a complete version 1
    // file also counts as damage.
    const Case cases[] = {
        {"empty file", {}, Result::Unreadable, 0, false},
        {"version 0", ArchiveBytes().Int(0).Bytes(), Result::Loaded, 0, false},
        {"version 1: rules only", ArchiveBytes().Int(1).Int(1).Int(1).Append(rule.Bytes()).Bytes(), Result::Loaded, 1,
         false},
        {"tools block missing", ArchiveBytes().Int(2).Int(1).Int(1).Append(rule.Bytes()).Bytes(), Result::Damaged, 1,
         true},
        {"count beyond the rules", ArchiveBytes().Int(2).Int(1).Int(5).Append(rule.Bytes()).Bytes(), Result::Damaged,
         1, true},
        {"unknown rule type", ArchiveBytes().Int(2).Int(1).Int(2).Append(rule.Bytes()).Int(7).Append(rule.Bytes()).Bytes(),
         Result::Damaged, 1, true},
        {"trailing bytes", ArchiveBytes().Int(1).Int(1).Int(0).Raw({0xEE}).Bytes(), Result::Damaged, 0, false},
    };
    for (const Case& c : cases) {
        WriteFile(c.bytes);
        CSettingsRules settings(nullptr);
        const Result result = settings.Load();
        EXPECT_EQ(result, c.result) << c.what;
        // In these cases GetLoadErrorText gives text for every result except Loaded, including
        // Unreadable and Damaged.
        EXPECT_EQ(settings.GetLoadErrorText(result).IsEmpty(), c.result == Result::Loaded) << c.what;
        EXPECT_EQ(settings.GetRules().size(), c.rules) << c.what;
        // Loaded tool settings always end with their folders filled.
        EXPECT_EQ(!settings.GetToolsSettings().GetLogsFolder().IsEmpty(), c.toolsRead) << c.what;
    }
}

TEST_F(SettingsRulesTest, FailedSaveIsReportedAndLeavesNoTemporaryFile)
{
    // A directory named settings.dat cannot be replaced by a file, so Save must fail.
    std::filesystem::create_directory(folder / "settings.dat");
    CSettingsRules settings(nullptr);
    settings.GetRules().push_back(new CRuleDescDisclaimer);
    // The error is cleared first, so a nonzero value afterwards can only have been set by the
    // failed Save.
    SetLastError(0);
    EXPECT_FALSE(settings.Save());
    EXPECT_NE(GetLastError(), 0u) << "the last error tells why";
    EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.dat"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    // The single entry is the directory itself: the failed save left no temporary file, and
    // constructing the object without Load created no folders.
    EXPECT_EQ(entries, 1u);
}

// The messages of a process share what was read; a saved change reaches the
// next one, also when it is written in place within the same second and
// keeps the file's size.
TEST_F(SettingsRulesTest, SharedSettingsAreReadAgainOnlyWhenTheFileChanged)
{
    std::vector<uint8_t> image = FullSettingsImage(Under("Logs"));
    WriteFile(image);
    std::shared_ptr<const CSettingsRules> first, second, changed;
    ASSERT_EQ(CSettingsRules::LoadShared(nullptr, first), Result::Loaded);
    ASSERT_EQ(CSettingsRules::LoadShared(nullptr, second), Result::Loaded);
    // Two loads of an unchanged file give the very same object, not two equal ones.
    EXPECT_EQ(first, second);

    const std::string old = "/srv/archive";
    const auto at = std::search(image.begin(), image.end(), old.begin(), old.end());
    ASSERT_NE(at, image.end());
    *(at + static_cast<std::ptrdiff_t>(old.size()) - 1) = 'X';
    RewriteWithinTheSameSecond(Under("settings.dat"), std::string(image.begin(), image.end()));
    // The cache must notice this change even though the size and the write second are the same as
    // before.
    ASSERT_EQ(CSettingsRules::LoadShared(nullptr, changed), Result::Loaded);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->GetToolsSettings().GetArchiveFolder(), "/srv/archivX");

    // A damaged file is reported for every message; without a file each
    // message gets the sample rules.
    image.resize(image.size() - 3);
    WriteFile(image);
    // The damage is reported on every call; a damaged result does not leave an earlier good object
    // in place.
    EXPECT_EQ(CSettingsRules::LoadShared(nullptr, changed), Result::Damaged);
    EXPECT_EQ(CSettingsRules::LoadShared(nullptr, changed), Result::Damaged);
    std::filesystem::remove(Under("settings.dat"));
    // With the file removed, a new load gives the four sample rules instead of any earlier result.
    EXPECT_EQ(CSettingsRules::LoadShared(nullptr, changed), Result::SampleRules);
    EXPECT_EQ(changed->GetRules().size(), 4u);
}

}  // namespace

// An installation whose folder's name the code page cannot spell keeps its
// templates, statistics and archive elsewhere: its rules are saved then.
TEST(SettingsRulesInAKeptFolderTest, RulesAreSavedOnceTheirPathsLieElsewhere)
{
    const TestFolder base;
    const std::string kept = base.Root().string() + "/\u041F\u043E\u0447\u0442\u0430";
    ASSERT_TRUE(std::filesystem::create_directory(kept));
    // The folder is registered as kept before the module folder is pointed at it; the sample rules
    // then put their templates, statistics and archive inside it.
    ASSERT_TRUE(Platform::KeepKernelFolder(kept));
    Platform::SetModuleFolderForTests(Platform::FromOsPath(kept));
    // The test root's own name can be spelled, so paths under it are allowed in the saved file.
    const std::string elsewhere = Platform::FromOsPath(base.Root().string());

    CSettingsRules settings(nullptr);
    ASSERT_EQ(settings.Load(), Result::SampleRules);
    CStringA problem;
    EXPECT_FALSE(settings.Save(&problem)) << "the sample templates lie in the installation";
    // The reason for the refusal is reported in the text that Save fills in.
    EXPECT_NE(problem.str().find("ANSI code page"), std::string::npos) << problem.str();

    for (const CRuleDescBasePtr& entry : settings.GetRules()) {
        auto& rule = dynamic_cast<CRuleDescDisclaimer&>(*entry);
        rule.SetHtmlTemplatePath(CStringA((elsewhere + "/t.html").c_str()));
        rule.SetTextTemplatePath(CStringA((elsewhere + "/t.txt").c_str()));
    }
    settings.GetToolsSettings().SetStatisticsFolder(CStringA((elsewhere + "/Statistics").c_str()));
    settings.GetToolsSettings().SetArchiveFolder(CStringA((elsewhere + "/Archive").c_str()));
    problem.Empty();
    EXPECT_TRUE(settings.Save(&problem)) << problem.str();
    EXPECT_TRUE(std::filesystem::is_regular_file(kept + "/settings.dat"));
    // Clears the test override so that later tests go back to their own module folder.
    Platform::SetModuleFolderForTests("");
}
