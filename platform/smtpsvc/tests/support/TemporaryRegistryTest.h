// A test with a machine registry of its own, in a temporary folder that goes
// with the test; GUIDs come from the generator seam when a test sets one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/win32/Guid.h"

namespace SmtpSvcTest {

class TemporaryRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvregistry-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, RegistryFile());
    }
    void TearDown() override
    {
        Platform::SetGuidGeneratorForTests(nullptr);
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string RegistryFile() const { return m_folder + "/registry.reg"; }

    std::string m_folder;
};

}  // namespace SmtpSvcTest
