/*
 * Gives the test process a single temporary folder, created during static initialisation. That
 * folder becomes the module folder and holds the machine registry file. gtest takes ownership of
 * the environment, and its destructor removes the folder when the run ends. The remaining helpers
 * install modules into the folder, check by dlopen whether a library is loaded, read the log files
 * and set the registry value of the processor module.
 */
#include "sink/tests/support/SinkModuleFolder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/registry/RegKey.h"
#include "platform/win32/Module.h"
#include "sink/ProcessorModulePath.h"

namespace SinkTest {
namespace fs = std::filesystem;

namespace {

class ModuleFolderEnvironment : public testing::Environment {
public:
    ModuleFolderEnvironment()
    {
        // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
        std::string pattern = (fs::temp_directory_path() / "kvsink-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        folder = pattern;
        Platform::SetModuleFolderForTests(folder);
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, folder + "/registry.reg");
    }
    ~ModuleFolderEnvironment() override
    {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing if removal fails.
        fs::remove_all(folder, error);
    }

    std::string folder;
};

ModuleFolderEnvironment* Environment()
{
    // Function-local static: created once on the first call. The global below and ModuleFolder
    // both use it, so static initialisation order across files does not matter.
    static ModuleFolderEnvironment* environment = [] {
        auto* created = new ModuleFolderEnvironment;
        testing::AddGlobalTestEnvironment(created);
        return created;
    }();
    return environment;
}

// Made before any test runs, so every module sees the folder from the start.
[[maybe_unused]] const ModuleFolderEnvironment* const g_environment = Environment();

}  // namespace

const std::string& ModuleFolder()
{
    return Environment()->folder;
}

std::string InModuleFolder(const std::string& name)
{
    return ModuleFolder() + "/" + name;
}

void InstallModule(const std::string& source, const std::string& name)
{
    // The temporary name is in the same folder, so the rename only swaps the directory entry, and
    // a process that mapped the old file keeps it.
    const fs::path temporary = InModuleFolder("." + name + ".new");
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, InModuleFolder(name));
}

bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD returns a handle only for a library that is already loaded and adds a reference
    // to it, which dlclose then drops.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool WaitUntilUnloaded(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms. The final check decides the result, so unloading right at the deadline
    // still counts.
    while (IsLoaded(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !IsLoaded(path);
}

std::string LogText()
{
    std::string text;
    std::error_code error;
    // When Logs is missing, the error_code overload yields no entries and the text is empty. Files
    // are appended in directory order.
    for (const fs::directory_entry& entry : fs::directory_iterator(InModuleFolder("Logs"), error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

size_t CountInLog(const std::string& text)
{
    const std::string log = LogText();
    size_t count = 0;
    // Counts occurrences that do not overlap: "aa" in "aaaa" gives 2.
    for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + text.size()))
        ++count;
    return count;
}

void SetProcessorModuleValue(const char* text)
{
    CRegKey key;
    // Create opens the key or makes it. Deleting the value ignores the result, so a value that is
    // already absent does no harm.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kEventSinkKey), ERROR_SUCCESS);
    if (text)
        ASSERT_EQ(key.SetStringValue(kProcessorModuleValue, text), ERROR_SUCCESS);
    else
        key.DeleteValue(kProcessorModuleValue);
}

}  // namespace SinkTest
