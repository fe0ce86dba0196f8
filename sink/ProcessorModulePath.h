// Which processing library the sink loads: the file named by the registry
// value ProcessorModule under HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\EventSink
// (a REG_SZ or REG_EXPAND_SZ taken literally, terminated, not empty, at most
// 1023 bytes), else the default name. A relative name lies in the sink's own
// folder; an absolute one is taken as it is.
//
// The value decides what code the mail service runs, so a process running
// as root takes it only from a registry file that nobody but root can change
// (the file and its folder owned by root and not writable by others).
#pragma once

#include <string>

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

inline constexpr char kEventSinkKey[] = "Software\\Karvelo\\Ordanza\\EventSink";
inline constexpr char kProcessorModuleValue[] = "ProcessorModule";
inline constexpr char kDefaultProcessorModule[] = "KvOrdzProc.so";

// `warning` receives why a registry value was passed over (empty otherwise).
KvFsPathA ResolveProcessorModulePath(HMODULE sinkModule, const char* defaultName, CStringA& warning);

// Why the library at `path` could not be loaded, in the loader's words on
// this thread's last failed load (without the path they repeat).
std::string DescribeLoadFailure(const KvFsPathA& path);

// Empty when the machine's registry file may be trusted by this process;
// otherwise why not.
CStringA CheckRegistryFileTrust();
