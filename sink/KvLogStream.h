// The open file of a log writer: opened for appending, never truncated by
// accident, written in whole lines with no buffering and no line-end
// translation (the caller writes CR LF itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

class KvLogStream {
public:
    KvLogStream() = default;
    KvLogStream(const KvLogStream&) = delete;
    KvLogStream& operator=(const KvLogStream&) = delete;
    ~KvLogStream();

    // Opens (creating when missing) the ANSI path for appending; `truncate`
    // empties an existing file first. A symbolic link at the path is not
    // followed (the open fails). On failure returns false with the Win32
    // code in LastError(), which a later failed write replaces.
    bool Open(const char* path, bool truncate);
    // Opens `path` as Open does, in place of the file open now, which is
    // closed only once the new one is open (else it stays, the error in
    // LastError()).
    bool OpenInstead(const char* path, bool truncate = false);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    DWORD LastError() const { return m_lastError; }

    // The file's size now (0 when closed or unknown).
    uint64_t Size() const;

    // Appends all bytes in one go, so lines of other processes writing the
    // same file never land inside ours. False on failure, with the Win32
    // code in LastError().
    bool Write(std::string_view bytes);

    // Whether the ANSI path names the very file that is open (same device
    // and inode, the path itself not followed when it is a link).
    bool IsSameFile(const char* path) const;
    // Whether the path it was opened by still leads to the open file, its
    // folders walked as Open walks them (a link followed only where Open
    // would follow it) and its own name not followed.
    bool IsStillAtItsPath() const;

private:
    int m_fd = -1;
    std::string m_osPath;  // what it was opened by
    DWORD m_lastError = 0;
};
