// A fixture that keeps both registry hives in files of a fresh temporary
// folder for the duration of one test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/Registry.h"

class RegistryTestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvregistry.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_machineFile = m_folder + "/registry.reg";
        m_userFile = m_folder + "/user/registry.reg";
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_machineFile);
        Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser, m_userFile);
    }

    void TearDown() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser, "");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Replaces a file the way an outside writer might: a new file renamed in.
    static void WriteFile(const std::string& path, const std::string& text)
    {
        const std::string temp = path + ".outside";
        std::ofstream(temp, std::ios::binary) << text;
        std::filesystem::rename(temp, path);
    }

    std::string m_folder;
    std::string m_machineFile;
    std::string m_userFile;
};
