// Modules: a module handle is an address inside the module (null stands for
// the running program). Loading goes through dlopen.
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

// A marker with internal linkage: every module that compiles this header has
// its own, so its address names the module it is in.
namespace {
[[maybe_unused]] const char kvThisModuleMarker = 0;
}
#define KV_THIS_MODULE (reinterpret_cast<HMODULE>(const_cast<char*>(&kvThisModuleMarker)))

// Full path of the module file (of the program for null), as narrow ANSI text;
// `module` is null, an address inside the module or a handle of LoadLibraryA.
// Returns the characters copied (without terminator), 0 on failure. A path
// that does not fit is cut to size - 1 characters and terminated, the result
// is `size` and the last error ERROR_INSUFFICIENT_BUFFER (as Windows does).
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// dlopen (RTLD_NOW | RTLD_LOCAL) of the ANSI path; loading the same file again
// gives the same handle, and each load needs its FreeLibrary (dlclose).
// Failure: null, last error ERROR_MOD_NOT_FOUND (no such file) or
// ERROR_BAD_EXE_FORMAT (there, but not loadable); see GetLastModuleLoadError.
HMODULE LoadLibraryA(const char* path);
BOOL FreeLibrary(HMODULE module);
// dlsym in a loaded handle, in the module an address lies in, or (null) in
// the program; null and ERROR_PROC_NOT_FOUND when the name is not there.
void* GetProcAddress(HMODULE module, const char* name);

namespace Platform {

// The module file's full path (UTF-8 file-system form), or empty.
std::string GetModuleFilePathUtf8(HMODULE module);

// Test seam: while set, every module reports its file as lying in `folder`
// (an ANSI path; its own file name kept). Empty restores the real paths.
void SetModuleFolderForTests(const std::string& folder);

// The loader's own words on this thread's last failed LoadLibraryA, for logs.
std::string GetLastModuleLoadError();

}  // namespace Platform
