/*
 * Checks the Windows message texts behind the error codes. GetSystemMessageText gives the full
 * text with CR LF for Win32 codes and HRESULTs, or an empty string, and GetSystemMessageLine gives
 * the same text without the CR LF. FormatMessageA is checked in both its copying and allocating
 * modes. The file also checks that every errno the mapping meets becomes a Win32 code with a text,
 * and that SetLastErrorFromErrno tells a missing file from a missing folder for ENOENT while
 * leaving errno as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32/ErrorText.h"
#include "platform/win32/WinError.h"

using Platform::GetSystemMessageText;

TEST(ErrorText, SystemTextsOfWin32CodesAndHresults)
{
    // Each case pairs a code, Win32 or HRESULT cast to DWORD, with its full text ending in CR LF,
    // or with an empty text when the code has none.
    struct Case {
        DWORD code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
        {ERROR_FILE_EXISTS, "The file exists.\r\n"},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
        {ERROR_MORE_DATA, "More data is available.\r\n"},
        {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
        {ERROR_DS_SERVER_DOWN, "The server is not operational.\r\n"},
        {ERROR_DS_NO_SUCH_OBJECT, "There is no such object on the server.\r\n"},
        {static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
        {static_cast<DWORD>(E_NOINTERFACE), "No such interface supported\r\n"},
        {static_cast<DWORD>(E_POINTER), "Invalid pointer\r\n"},
        {static_cast<DWORD>(E_NOTIMPL), "Not implemented\r\n"},
        {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure\r\n"},
        {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class\r\n"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
        {static_cast<DWORD>(STG_E_WRITEFAULT), "A disk error occurred during a write operation.\r\n"},
        {static_cast<DWORD>(NTE_BAD_DATA), "Bad Data.\r\n"},
        // HRESULTs of the Win32 facility are the Win32 code's text.
        {static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect.\r\n"},
        {static_cast<DWORD>(E_OUTOFMEMORY), "Not enough memory resources are available to complete this operation.\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN)), "The server is not operational.\r\n"},
        // No text: empty.
        {9999, ""},
        {0x80070000u | 9999, ""},
        {0x8004FFFFu, ""},
        {0x00012345u, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, GetSystemMessageText(c.code)) << std::hex << c.code;
        const std::string line = c.text;  // the line alone: without its CR LF
        // For example "Access is denied.\r\n" has 19 characters and its line keeps the first 17;
        // an empty text has no CR LF to cut and stays empty.
        EXPECT_EQ(line.substr(0, line.empty() ? 0 : line.size() - 2), Platform::GetSystemMessageLine(c.code))
            << std::hex << c.code;
    }
}

TEST(ErrorText, EveryCodeTheErrnoMappingGivesHasAText)
{
    // Each errno from 1 to 133 has to land on a code that has a text, so a mapping to a code with
    // no message fails here.
    for (int err = 1; err < 134; ++err)
        EXPECT_NE("", GetSystemMessageText(Platform::Win32ErrorFromErrno(err))) << "errno " << err;
    // EXDEV has its own Win32 code and is not folded into a general failure.
    EXPECT_EQ(ERROR_NOT_SAME_DEVICE, Platform::Win32ErrorFromErrno(EXDEV));
}

TEST(ErrorText, FormatMessageCopiesOrAllocates)
{
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    char buffer[64];
    // 19 is the 17 characters of the sentence plus CR LF; the terminator is written but not
    // counted.
    EXPECT_EQ(19u, FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0x0400, buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("Access is denied.\r\n", buffer);
    // With exactly 19 bytes there is no room for the terminator, so the call fails instead of
    // returning an unterminated text.
    EXPECT_EQ(0u, FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 19, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    // A code with no text fails with ERROR_MR_MID_NOT_FOUND and not with an empty success.
    EXPECT_EQ(0u, FormatMessageA(flags, nullptr, 9999, 0, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());

    char* allocated = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is the address of a char* that receives new memory,
    // and the size 0 is only a minimum.
    EXPECT_EQ(19u, FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                                  reinterpret_cast<char*>(&allocated), 0, nullptr));
    ASSERT_NE(nullptr, allocated);
    EXPECT_STREQ("Access is denied.\r\n", allocated);
    // LocalFree returns null when it succeeds, as on Windows.
    EXPECT_EQ(nullptr, LocalFree(allocated));
}

// A read-only file system, a full disk and a missing folder are told by
// name, as the Windows codes for them are.
TEST(ErrorText, FileSystemFailuresNameTheirCause)
{
    struct Case {
        int err;
        DWORD code;
        const char* text;
    };
    // EDQUOT, a quota running out, reads to the caller the same as a full disk.
    const Case cases[] = {
        {EROFS, ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
        {ENOSPC, ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {EDQUOT, ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {ENOENT, ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {EACCES, ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::Win32ErrorFromErrno(c.err), c.code) << "errno " << c.err;
        EXPECT_EQ(GetSystemMessageText(c.code), c.text) << "errno " << c.err;
    }

    // A missing name in a folder that is there is a missing file; a name in
    // a missing folder is a missing path.
    const struct {
        const char* osPath;
        DWORD code;
    } missing[] = {
        {"/tmp/no-such-file-of-ordanza.txt", ERROR_FILE_NOT_FOUND},
        {"/tmp/no-such-folder-of-ordanza/settings.dat", ERROR_PATH_NOT_FOUND},
        {"/tmp/no-such-folder-of-ordanza/", ERROR_FILE_NOT_FOUND},
        {"no-such-file-of-ordanza", ERROR_FILE_NOT_FOUND},
    };
    // SetLastErrorFromErrno reads errno, so each case sets ENOENT first. The expected codes follow
    // whether the folder holding the last name exists: a trailing slash names the missing folder
    // itself, whose parent /tmp is there, and a relative name counts as a missing file.
    for (const auto& m : missing) {
        errno = ENOENT;
        EXPECT_EQ(Platform::SetLastErrorFromErrno(m.osPath), m.code) << m.osPath;
        EXPECT_EQ(GetLastError(), m.code) << m.osPath;
        EXPECT_EQ(errno, ENOENT) << "errno stays for the caller";
    }
    // An errno other than ENOENT maps without regard to the path, so EROFS gives
    // ERROR_WRITE_PROTECT even under a missing folder.
    errno = EROFS;
    EXPECT_EQ(Platform::SetLastErrorFromErrno("/tmp/no-such-folder-of-ordanza/x"), ERROR_WRITE_PROTECT);
}
