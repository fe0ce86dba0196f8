// The module folder of a sink test program: one temporary folder for the
// whole run, set as every module's folder (the sink's log, register.log and
// the processing library live there) and holding the machine's registry file.
#pragma once

#include <string>

namespace SinkTest {

const std::string& ModuleFolder();
std::string InModuleFolder(const std::string& name);

// Puts a copy of the module at `source` into the folder as `name`, written
// under a temporary name and renamed (a module in use is never overwritten).
void InstallModule(const std::string& source, const std::string& name = "KvOrdzProc.so");

// Whether the library at `path` is loaded in this process (dlopen with
// RTLD_NOLOAD, which loads nothing).
bool IsLoaded(const std::string& path);

// Waits (up to ten seconds) until the library at `path` is unloaded; whether it is.
bool WaitUntilUnloaded(const std::string& path);

// Everything the sink's log files hold so far.
std::string LogText();
// How often `text` occurs in it.
size_t CountInLog(const std::string& text);

// A value under HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\EventSink; a
// null text removes it.
void SetProcessorModuleValue(const char* text);

}  // namespace SinkTest
