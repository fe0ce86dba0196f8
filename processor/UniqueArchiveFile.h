// An archived message's file, made in its day folder under a name that no
// other copy holds, however many threads and processes archive messages of
// the same title at once. The name is the title and ".eml"; while that is
// taken, the title followed by a decimal number: first random numbers
// (0..32767, each thread's own), and when many of those are taken, every
// number of up to five digits in turn (the title leaves room for five).
#pragma once

#include "platform/fs/InstallFolder.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

namespace Archive {

// The random numbers tried before the numbers are taken in turn.
inline constexpr int kRandomNameAttempts = 64;
// Names with a number of up to five digits: the most one title has in a folder.
inline constexpr int kNumberedNames = 100000;

// Made exclusively (O_EXCL) with `making`; `name` gets the name it has.
// An invalid descriptor with `error` (a Win32 error code) when none can be
// made: ERROR_FILE_EXISTS when every name is taken. `numberedNames` is
// smaller only in tests, which fill a folder.
Platform::UniqueFd CreateUniqueArchiveFile(const Platform::InstallFolder& folder, const CStringA& title,
                                           const Platform::Making& making, CStringA& name, DWORD& error,
                                           int numberedNames = kNumberedNames);

}  // namespace Archive
