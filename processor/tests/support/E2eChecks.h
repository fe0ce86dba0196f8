// Checks of a delivered message against what an end-to-end case expects,
// shared by the processing library's and the sink's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "processor/tests/support/E2eCase.h"
#include "processor/tests/support/ProcessorInstallation.h"

namespace ProcessorTest {

inline std::string WithoutCr(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            result += c;
    return result;
}

// The case's expectation `key`, or `fallback` when it names none.
inline std::string Expected(const TestCase& testCase, const char* key, const std::string& fallback = std::string())
{
    const auto it = testCase.expect.find(key);
    return it == testCase.expect.end() ? fallback : it->second;
}

// `body` against the case's file of that body; "none" expects no body, and a
// case without the file does not check it.
inline void CheckBody(const TestCase& testCase, const char* key, const char* file, const std::optional<std::string>& body)
{
    if (Expected(testCase, key) == "none") {
        EXPECT_FALSE(body) << key << " body: " << body.value_or("");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(testCase.folder) / file;
    if (!std::filesystem::exists(path))
        return;
    ASSERT_TRUE(body) << "no " << key << " body";
    EXPECT_EQ(*body, WithoutCr(ReadFile(path.string()))) << key << " body";
}

}  // namespace ProcessorTest
