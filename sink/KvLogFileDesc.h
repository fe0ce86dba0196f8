// One file of a log folder as its manager knows it.
#pragma once

#include <ctime>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

namespace Error {

struct KvLogFileDesc {
    CStringA path;
    // Low 32 bits of the size at the scan; 0 for a file just named.
    DWORD size = 0;
    // Scanned file: local midnight of the date in its name. Named file: the
    // moment it was named.
    time_t time = 0;
    // Running number within its day, from 1.
    int number = 0;
};

// Chronological order: the names are zero-padded dates and numbers.
inline bool operator<(const KvLogFileDesc& a, const KvLogFileDesc& b)
{
    return a.path.CompareNoCase(b.path) < 0;
}

}  // namespace Error
