/*
 * Helpers and the fixture setup shared by the log and statistics tests. SetUp gives each test a
 * fresh temporary folder, points the module folder and the machine registry file into it, forces
 * TZ to UTC, and installs a manual clock set to a fixed moment. TearDown undoes these in reverse
 * order, restoring the previous TZ or unsetting it, and deletes the folder. Tests move time only
 * through SetNow and m_clock.
 */
#include "sink/tests/SinkFilesFixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/registry/Registry.h"
#include "platform/win32/Module.h"

namespace SinkTest {

time_t MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, so the result does not depend on TZ.
    return timegm(&t);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    // The error_code overload keeps a missing folder from throwing; the list then comes back
    // empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Golden(const char* name)
{
    return ReadBytes(std::string(KV_TEST_SOURCE_DIR) + "/data/" + name);
}

std::string ThreadIdText()
{
    std::ostringstream text;
    // Hexadecimal without prefix or padding: an id of 0x1a2b gives "1a2b".
    text << std::hex << GetCurrentThreadId();
    return text.str();
}

std::string WithThreadId(std::string text)
{
    const std::string id = ThreadIdText();
    // The search restarts at the front after each replacement; 5 is the length of "{tid}".
    for (size_t at; (at = text.find("{tid}")) != std::string::npos;)
        text.replace(at, 5, id);
    return text;
}

void SinkFilesFixture::SetUp()
{
    char pattern[] = "/tmp/kvsinkXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    Platform::SetModuleFolderForTests(m_folder);
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_folder + "/registry.reg");
    // The earlier TZ is kept so TearDown can put it back, or unset it if there was none.
    if (const char* tz = getenv("TZ")) {
        m_hadTz = true;
        m_oldTz = tz;
    }
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the new TZ before any local time conversion.
    tzset();
    SetNow(2026, 12, 14, 8, 30, 5);
    m_clock.processMs = 1000;
    Platform::SetClockForTests(&m_clock);
}

void SinkFilesFixture::TearDown()
{
    // The clock is detached first so nothing reads the fixture's member after the test.
    Platform::SetClockForTests(nullptr);
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    Platform::SetModuleFolderForTests("");
    if (m_hadTz)
        setenv("TZ", m_oldTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

}  // namespace SinkTest
