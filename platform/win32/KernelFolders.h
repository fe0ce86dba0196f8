// Module folders whose names the ANSI code page cannot spell (a Cyrillic
// letter, or è, under code page 1250), kept as the kernel's bytes.
//
// The installation's paths are narrow text made from its module folder
// (GetModuleFileNameA). Converted to the code page, such a folder would
// come back as another name ('?' for each letter the page lacks), which
// anybody may make in a folder others can write. So its narrow paths start
// with the folder's own bytes, and ToOsPath and FromOsPath pass that start
// on untouched. GetModuleFileNameA keeps the folder of each module it is
// asked about (and a module's whole path where its own file name is not
// spelled either).
//
// Such a path is right only in the processes that keep its folder: where
// it must be stored as ANSI text for other programs (settings.dat, the
// registry), CodePageHolds tells that it cannot be, and the writer refuses.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Keeps `osFolder` (absolute, the kernel's bytes, no trailing '/'; a '\'
// in it is not spelled either, narrow paths take it for '/'): narrow
// paths that start with it, followed by a separator or nothing, carry its
// bytes as they are. Only folders of ours are kept (module folders, the
// process's private temporary folder): a narrow path that starts with one
// names a file of ours, whatever the code page would make
// of those bytes. Kept folders are never dropped, so a path keeps its
// meaning for the process's life. False (nothing kept) for a folder the
// code page spells.
bool KeepKernelFolder(const std::string& osFolder);

// Keeps the folder of the module file `osModulePath` (the kernel's bytes),
// and the whole path where the module's own name is not spelled either.
void KeepModulePath(const std::string& osModulePath);

// Keeps the installation folder (this platform library's, where
// registry.reg lies) where it must be kept, before a path into it is read
// from storage or a command line.
void KeepInstallationFolder();

// False when the narrow `path` starts with a kept folder, true when it is
// text of the ANSI code page.
bool CodePageHolds(std::string_view path);

// The length of the longest kept folder `path` starts with, 0 for none;
// `narrow`: '\' separates too, as in narrow paths.
size_t KeptFolderPrefix(std::string_view path, bool narrow);

}  // namespace Platform
