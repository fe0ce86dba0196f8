/*
 * Reads the end-to-end corpus. LoadCorpus scans a folder's subfolders and passes each one that
 * holds a case.ini to LoadCase, then sorts the cases by folder name. LoadCase reads case.ini line
 * by line and keeps the current section as state. It files each Key=Value pair into the TestCase
 * field that belongs to that section, and throws a runtime_error naming the file and line on a
 * malformed line or an unknown section.
 */
#include "processor/tests/support/E2eCase.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "processor/tests/support/ProcessorInstallation.h"

namespace ProcessorTest {
namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text)
{
    // Only space, tab, CR and LF are stripped; for "  a b \r", first is 2 and last is 4, so the
    // result is substr(2, 3), giving "a b".
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

TestCase LoadCase(const std::string& folder)
{
    TestCase testCase;
    testCase.folder = folder;
    testCase.name = fs::path(folder).filename().string();
    std::istringstream lines(ReadFile(folder + "/case.ini"));
    std::string section;
    std::string line;
    // Counts every line read, blank and comment lines included, so an error names the line as it
    // appears in the file.
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // A header only changes the current section; sections other than [rule] may appear more
        // than once, and their keys merge.
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            section = trimmed.substr(1, trimmed.size() - 2);
            // Each [rule] header starts a new TestRule, so rules.back() below always exists while
            // the section is "rule".
            if (section == "rule")
                testCase.rules.emplace_back();
            continue;
        }
        // Splits at the first '=', so a value may itself hold '='; for example,
        // "Phrase=body,keep,a=b" gives the value "body,keep,a=b".
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error(testCase.name + "/case.ini line " + std::to_string(number) + ": no '='");
        const std::string key = Trim(trimmed.substr(0, equals));
        const std::string value = Trim(trimmed.substr(equals + 1));
        // The map sections keep the last value of a repeated key, while directory, phrases, Log,
        // NoLog and Contains keep every entry in order. A key that comes before any header has an
        // empty section and falls through to the throw.
        if (section == "envelope")
            testCase.envelope += key + "=" + value + "\n";
        else if (section == "settings")
            testCase.settings[key] = value;
        else if (section == "registry")
            testCase.registry[key] = value;
        else if (section == "directory")
            testCase.directory.emplace_back(key, value);
        else if (section == "rule" && key == "Phrase")
            testCase.rules.back().phrases.push_back(value);
        else if (section == "rule")
            testCase.rules.back().values[key] = value;
        else if (section == "input")
            testCase.input[key] = value;
        else if (section == "expect" && key == "Log")
            testCase.expectedLog.push_back(value);
        else if (section == "expect" && key == "NoLog")
            testCase.forbiddenLog.push_back(value);
        else if (section == "expect" && key == "Contains")
            testCase.contains.push_back(value);
        else if (section == "expect")
            testCase.expect[key] = value;
        else
            throw std::runtime_error(testCase.name + "/case.ini line " + std::to_string(number) + ": unknown section");
    }
    return testCase;
}

std::vector<TestCase> LoadCorpus(const std::string& folder)
{
    std::vector<TestCase> cases;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Only subfolders that hold a case.ini count as cases; other entries are skipped.
        if (entry.is_directory() && fs::exists(entry.path() / "case.ini"))
            cases.push_back(LoadCase(entry.path().string()));
    }
    // directory_iterator gives no set order, so sorting by name keeps the run order the same
    // everywhere.
    std::sort(cases.begin(), cases.end(), [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
    return cases;
}

}  // namespace ProcessorTest
