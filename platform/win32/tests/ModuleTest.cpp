#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win32/FileSystem.h"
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
