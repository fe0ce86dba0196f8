// Folders: creating a folder tree, the module's own file, the temporary and
// application-data folders, and new GUID texts for temporary names.
#pragma once

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

// Creates every missing folder of `path` (parts split at '\' and '/'). A
// leading separator is kept, so absolute paths are created where they say;
// a leading "\\" (network path) keeps its server part, which is never
// created. False at the first folder that cannot be made (the last error
// tells why); a path of one part is only tested for existence.
bool CreateFolderTree(const char* path);
inline bool CreateDirectoryTree(const char* path) { return CreateFolderTree(path); }

// True when `path` names an existing folder.
bool FolderExists(const char* path);

// The full path of the module file (null: the running program); empty on failure.
KvFsPathA GetModulePath(HMODULE module);
inline KvFsPathA GetModuleFilePath(HMODULE module) { return GetModulePath(module); }

// This user's private temporary folder, ending in a separator.
KvFsPathA GetTempFolder();
KvFsPathW GetTempFolderW();

// A shell special folder (only CSIDL_APPDATA is known); created when asked.
// Empty when it cannot be found.
KvFsPathA GetSpecialFolderPath(int csidl, bool create);

// The application-data folder with `subPath` appended, created when missing;
// empty for an empty sub path or when the folder cannot be made.
KvFsPathA GetAppDataSubfolder(const char* subPath);

// A new GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
CStringA NewGuidString();
CStringW NewGuidStringW();
inline CStringW CreateGuidString() { return NewGuidStringW(); }
