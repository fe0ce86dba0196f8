// How a process opens the installation's Pickup folder, made where it is
// missing, and the look `check` takes at it and at the other folders a
// delivery writes (Logs, Statistics, Archive, Temp): one walk does both, so
// what `check` passes a delivery can make, and what a delivery cannot make
// `check` names. The writers of those other folders make them by name;
// `check`'s look, which follows no link, is the stricter there.
#pragma once

#include <string>

#include "platform/fs/InstallFolder.h"

namespace Platform {

// The folder `osPath` (file-system form), opened as InstallFolder::Open
// opens it; where it is missing, made first with every folder missing
// above it, as `mkdir -p` makes them (mode 0777 less the umask, the
// process's own), each through the descriptor of the folder that holds it.
// A name that is there but leads to no folder (a link to one that is gone)
// is never made through. On failure the folder is invalid, errno says why
// and `error` says it in words naming the path.
InstallFolder OpenOrMakeFolder(const std::string& osPath, std::string& error);

enum class FolderLook {
    There,         // `folder` is open
    WouldBeMade,   // missing; OpenOrMakeFolder would make it
    CannotBeMade,  // missing; OpenOrMakeFolder would fail (`error`)
    Unusable,      // OpenOrMakeFolder would fail on what is there (`error`)
};

// What OpenOrMakeFolder would meet, nothing made.
FolderLook LookAtFolder(const std::string& osPath, InstallFolder& folder, std::string& error);

}  // namespace Platform
