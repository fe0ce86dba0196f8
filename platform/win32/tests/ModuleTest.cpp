#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace {

std::string RealPath(const char* path)
{
    char* resolved = realpath(path, nullptr);
    std::string result = resolved ? resolved : "";
    free(resolved);
    return result;
}

std::string ModuleFileName(HMODULE module)
{
    char buffer[4096];
    const DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    return std::string(buffer, n);
}

const std::string kModulePath = RealPath(KV_TEST_MODULE_PATH);

}  // namespace

TEST(Module, LoadsFindsAndFreesAModule)
{
    // Backslashes are path separators like anywhere else.
    std::string windowsStyle = kModulePath;
    for (char& c : windowsStyle)
        if (c == '/')
            c = '\\';
    HMODULE module = LoadLibraryA(windowsStyle.c_str());
    ASSERT_NE(nullptr, module) << Platform::GetLastModuleLoadError();
    EXPECT_EQ(module, LoadLibraryA(kModulePath.c_str()));  // same module, counted twice

    using Answer = int (*)();
    using Handle = HMODULE (*)();
    auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "KvTestModuleAnswer"));
    auto ownHandle = reinterpret_cast<Handle>(GetProcAddress(module, "KvTestModuleHandle"));
    ASSERT_NE(nullptr, answer);
    ASSERT_NE(nullptr, ownHandle);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchFunction"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());

    // The loader's handle and an address inside the module name one file.
    EXPECT_EQ(kModulePath, ModuleFileName(module));
    EXPECT_EQ(kModulePath, ModuleFileName(ownHandle()));
    EXPECT_EQ(reinterpret_cast<void*>(answer), GetProcAddress(ownHandle(), "KvTestModuleAnswer"));

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // Really unloaded, not kept by a unique symbol.
    EXPECT_EQ(nullptr, dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

TEST(Module, LoadFailuresSetTheLastError)
{
    EXPECT_EQ(nullptr, LoadLibraryA("/nonexistent/KvNoSuchModule.so"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
    EXPECT_FALSE(Platform::GetLastModuleLoadError().empty());

    const std::string notAModule = Platform::GetPrivateTempFolder() + "not-a-module.so";
    std::ofstream(notAModule) << "text";
    EXPECT_EQ(nullptr, LoadLibraryA(notAModule.c_str()));
    EXPECT_EQ(ERROR_BAD_EXE_FORMAT, GetLastError());
}

TEST(Module, ProgramPathTruncationAndTheFolderSeam)
{
    const std::string program = RealPath("/proc/self/exe");
    EXPECT_EQ(program, ModuleFileName(nullptr));
    EXPECT_EQ(program, ModuleFileName(KV_THIS_MODULE));

    char small[5];
    EXPECT_EQ(5u, GetModuleFileNameA(nullptr, small, sizeof small));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(program.substr(0, 4), small);

    Platform::SetModuleFolderForTests("/srv\\ordanza/");
    const std::string name = program.substr(program.rfind('/'));
    EXPECT_EQ("/srv/ordanza" + name, ModuleFileName(KV_THIS_MODULE));
    EXPECT_EQ("/srv/ordanza" + name, Platform::GetModuleFilePathUtf8(nullptr));
    Platform::SetModuleFolderForTests("");
    EXPECT_EQ(program, ModuleFileName(KV_THIS_MODULE));
}

namespace {

// A copy of the test module at `folder`/`name` (folders made), loaded by its
// kernel path; the address of a function in it.
HMODULE LoadCopyAt(const std::string& folder, const std::string& name)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kModulePath, folder + "/" + name);
    void* handle = dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<HMODULE>(dlsym(handle, "KvTestModuleAnswer")) : nullptr;
}

}  // namespace

// A module in a folder whose name code page 1250 cannot spell (Cyrillic, or
// è): its narrow paths lead to that folder and to no sibling made of '?'.
TEST(Module, FolderTheCodePageCannotHoldKeepsItsKernelBytes)
{
    char pattern[] = "/tmp/kvmodule-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string base = pattern;
    for (const std::string& letters : {std::string("Почта"), std::string("Système")}) {
        SCOPED_TRACE(letters);
        const std::string folder = base + "/" + letters + "/inst";
        const HMODULE module = LoadCopyAt(folder, "KvTestModule.so");
        ASSERT_NE(nullptr, module);
        const std::string narrow = ModuleFileName(module);
        EXPECT_EQ(folder + "/KvTestModule.so", Platform::ToOsPath(narrow));
        EXPECT_FALSE(Platform::CodePageHolds(narrow));

        // What the installation builds from it, either separator.
        const std::string narrowFolder = narrow.substr(0, narrow.rfind('/'));
        EXPECT_EQ(folder + "/Pickup/x.eml", Platform::ToOsPath(narrowFolder + "\\Pickup\\x.eml"));
        EXPECT_EQ(folder, Platform::ToOsPath(narrowFolder));
        EXPECT_EQ(folder + "/Logs", Platform::ToOsPath(Platform::FromOsPath(folder + "/Logs")));
        // Only the folder itself, not a longer name that starts alike.
        EXPECT_NE(folder + "2", Platform::ToOsPath(narrowFolder + "2"));
        EXPECT_TRUE(Platform::CodePageHolds(narrowFolder + "2"));
    }

    // A name the code page holds stays ANSI text, as before.
    const HMODULE polish = LoadCopyAt(base + "/Źródło", "KvTestModule.so");
    ASSERT_NE(nullptr, polish);
    const std::string narrow = ModuleFileName(polish);
    EXPECT_TRUE(Platform::CodePageHolds(narrow));
    EXPECT_EQ(Platform::ToNarrow(u"/Źródło/KvTestModule.so"), narrow.substr(base.size()));
    EXPECT_EQ(base + "/Źródło/KvTestModule.so", Platform::ToOsPath(narrow));

    // So does a module's own name, and a '\\' in a name.
    for (const std::string& name : {std::string("Модуль.so"), std::string("back\\slash.so")}) {
        const HMODULE module = LoadCopyAt(base + "/plain", name);
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(base + "/plain/" + name, Platform::ToOsPath(ModuleFileName(module)));
    }
    const HMODULE slashed = LoadCopyAt(base + "/back\\slash", "KvTestModule.so");
    ASSERT_NE(nullptr, slashed);
    EXPECT_EQ(base + "/back\\slash/KvTestModule.so", Platform::ToOsPath(ModuleFileName(slashed)));
    std::filesystem::remove_all(base);
}
