// Shared ground for the log and statistics tests: a private module folder,
// a clock that tests set, local time in UTC, and an empty registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/win32/Clock.h"

namespace SinkTest {

class ManualClock : public Platform::Clock {
public:
    time_t Now() override { return now; }
    int Milliseconds() override { return 0; }
    uint64_t ProcessMilliseconds() override { return processMs; }

    time_t now = 0;
    uint64_t processMs = 0;
};

// A UTC moment from its parts.
time_t MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in the folder (not following links), sorted.
std::vector<std::string> ListNames(const std::string& folder);
// A golden file of tests/data.
std::string Golden(const char* name);
// The calling thread's id as the log writes it.
std::string ThreadIdText();
// Replaces every "{tid}" with the calling thread's id.
std::string WithThreadId(std::string text);

class SinkFilesFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The module folder (ends without separator).
    std::string Folder() const { return m_folder; }
    std::string LogsFolder() const { return m_folder + "/Logs"; }
    std::string StatisticsFolder() const { return m_folder + "/Statistics"; }
    void SetNow(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        m_clock.now = MakeTime(year, month, day, hour, minute, second);
    }

    ManualClock m_clock;

private:
    std::string m_folder;
    std::string m_oldTz;
    bool m_hadTz = false;
};

}  // namespace SinkTest

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"

namespace SinkTest {

// A service object made the way the services container makes it.
template <class T>
CComPtr<CComObjectCached<T>> MakeService()
{
    CComObjectCached<T>* object = nullptr;
    EXPECT_EQ(CComObjectCached<T>::CreateInstance(&object), S_OK);
    return CComPtr<CComObjectCached<T>>(object);
}

}  // namespace SinkTest
