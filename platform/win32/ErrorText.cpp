/*
 * Maps Win32 error codes and HRESULTs to fixed English message texts for the Windows-style
 * FormatMessageA. Two constant tables, each checked at compile time to be in strictly rising
 * order, are searched by binary search. GetSystemMessageLine picks the table from the shape of the
 * code, GetSystemMessageText adds the line end, and FormatMessageA copies that text into the
 * caller's buffer or into a block it allocates. Such blocks are released through LocalFree, which
 * frees what calloc gave.
 */
#include "platform/win32/ErrorText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/WinError.h"

namespace Platform {
namespace {

// One table row; code is compared as an unsigned 32-bit value, so HRESULTs with the top bit set
// sort after every Win32 code.
struct MessageText {
    DWORD code;
    const char* text;  // without the trailing CR LF, which every text gets
};

// Win32 codes, sorted by code. The texts are the system message table's
// (the %1 inserts stay, as with FORMAT_MESSAGE_IGNORE_INSERTS).
constexpr MessageText kWin32Texts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1062, "The service has not been started."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1142, "An attempt was made to create more links on a file than the file system supports."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1225, "The remote computer refused the network connection."},
    {1326, "The user name or password is incorrect."},
    {1355, "The specified domain either does not exist or could not be contacted."},
    {1460, "This operation returned because the timeout period expired."},
    {1921, "The name of the file cannot be resolved by the system."},
    {8202, "The specified directory service attribute or value does not exist."},
    {8203, "The attribute syntax specified to the directory service is invalid."},
    {8204, "The attribute type specified to the directory service is not defined."},
    {8205, "The specified directory service attribute or value already exists."},
    {8206, "The directory service is busy."},
    {8207, "The directory service is unavailable."},
    {8224, "An operations error occurred."},
    {8225, "A protocol error occurred."},
    {8226, "The time limit for this request was exceeded."},
    {8227, "The size limit for this request was exceeded."},
    {8228, "The administrative limit for this request was exceeded."},
    {8229, "The compare response was false."},
    {8230, "The compare response was true."},
    {8231, "The requested authentication method is not supported by the server."},
    {8232, "A more secure authentication method is required for this server."},
    {8233, "Inappropriate authentication."},
    {8234, "The authentication mechanism is unknown."},
    {8235, "A referral was returned from the server."},
    {8236, "The server does not support the requested critical extension."},
    {8237, "This request requires a secure connection."},
    {8238, "Inappropriate matching."},
    {8239, "A constraint violation occurred."},
    {8240, "There is no such object on the server."},
    {8241, "There is an alias problem."},
    {8242, "An invalid dn syntax has been specified."},
    {8243, "The object is a leaf object."},
    {8244, "There is an alias dereferencing problem."},
    {8245, "The server is unwilling to process the request."},
    {8246, "A loop has been detected."},
    {8247, "There is a naming violation."},
    {8248, "The result set is too large."},
    {8249, "The operation affects multiple DSAs"},
    {8250, "The server is not operational."},
    {8251, "A local error has occurred."},
    {8252, "An encoding error has occurred."},
    {8253, "A decoding error has occurred."},
    {8254, "The search filter cannot be recognized."},
    {8255, "One or more parameters are illegal."},
    {8256, "The specified method is not supported."},
    {8257, "No results were returned."},
    {8258, "The specified control is not supported by the server."},
    {8259, "A referral loop was detected by the client."},
    {8260, "The preset referral limit was exceeded."},
    {8261, "The search requires a SORT control."},
    {8262, "The search results exceed the offset range specified."},
};

// HRESULTs outside the Win32 facility, sorted by code. Several have no full
// stop: that is how the system table writes them.
constexpr MessageText kHresultTexts[] = {
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    // The directory interfaces' own failures.
    {0x80005000u, "An invalid directory pathname was passed"},
    {0x80005001u, "An unknown directory domain object was requested"},
    {0x80005002u, "An unknown directory user object was requested"},
    {0x80005003u, "An unknown directory computer object was requested"},
    {0x80005004u, "An unknown directory object was requested"},
    {0x80005005u, "The specified directory property was not set"},
    {0x80005006u, "The specified directory property is not supported"},
    {0x80005007u, "The specified directory property is invalid"},
    {0x80005008u, "One or more input parameters are invalid"},
    {0x80005009u, "The specified directory object is not bound to a remote resource"},
    {0x8000500Au, "The specified directory object has not been modified"},
    {0x8000500Bu, "The specified directory object has been modified"},
    {0x8000500Cu, "The directory datatype cannot be converted to/from a native DS datatype"},
    {0x8000500Du, "The directory property cannot be found in the cache."},
    {0x8000500Eu, "The directory object exists"},
    {0x8000500Fu, "The attempted action violates the directory service schema rules"},
    {0x80005010u, "The specified column in the directory was not set"},
    {0x80005014u, "The search filter specified is invalid"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80020003u, "Member not found."},
    {0x80020005u, "Type mismatch."},
    {0x80030001u, "Unable to perform requested operation."},
    {0x80030002u, "%1 could not be found."},
    {0x80030005u, "Access Denied."},
    {0x80030008u, "There is insufficient memory available to complete operation."},
    {0x80030009u, "Invalid pointer error."},
    {0x8003001Du, "A disk error occurred during a write operation."},
    {0x8003001Eu, "A disk error occurred during a read operation."},
    {0x80030057u, "Invalid parameter error."},
    {0x80030070u, "There is insufficient disk space to complete operation."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    {0x80040111u, "ClassFactory cannot supply requested class"},
    {0x80040150u, "Could not read key from registry"},
    {0x80040151u, "Could not write key to registry"},
    {0x80040154u, "Class not registered"},
    {0x800401F3u, "Invalid class string"},
    {0x800401F8u, "DLL for class not found"},
    {0x800401F9u, "Error in the DLL"},
    // The number SELFREG_E_CLASS shares; the system table holds this text for it.
    {0x80040201u, "An event was unable to invoke any of the subscribers"},
    {0x80090005u, "Bad Data."},
};

// Evaluated in the static_assert below; using >= rejects duplicate codes as well as codes out of
// order, e.g. 1, 2, 2 fails.
template <size_t N>
constexpr bool IsSorted(const MessageText (&table)[N])
{
    for (size_t i = 1; i < N; ++i)
        if (table[i - 1].code >= table[i].code)
            return false;
    return true;
}
// Adding a row out of order stops the build here instead of making Find miss entries without any
// warning.
static_assert(IsSorted(kWin32Texts) && IsSorted(kHresultTexts), "the lookup needs sorted tables");

// Binary search over a sorted table: lower_bound returns the first row whose code is not below the
// one sought, and the exact-match test turns a near miss into null. Example: code 7 lands on the
// row for 8 and gives null.
template <size_t N>
const char* Find(const MessageText (&table)[N], DWORD code)
{
    const auto it = std::lower_bound(std::begin(table), std::end(table), code,
                                     [](const MessageText& e, DWORD c) { return e.code < c; });
    return it != std::end(table) && it->code == code ? it->text : nullptr;
}

}  // namespace

std::string GetSystemMessageLine(DWORD code)
{
    // HRESULTs of the Win32 facility (0x8007xxxx) unwrap to their low 16 bits: 0x80070005 finds
    // code 5, "Access is denied.". Other codes up to 0xFFFF are plain Win32 codes; everything
    // else, such as 0x80004005, is looked up in the HRESULT table.
    const char* text = (code & 0xFFFF0000u) == 0x80070000u ? Find(kWin32Texts, code & 0xFFFFu)
                       : code <= 0xFFFFu                     ? Find(kWin32Texts, code)
                                                             : Find(kHresultTexts, code);
    // An unknown code gives an empty string, never null.
    return text ? std::string(text) : std::string();
}

std::string GetSystemMessageText(DWORD code)
{
    std::string text = GetSystemMessageLine(code);
    // The empty result for an unknown code stays empty, so callers can still tell a miss by
    // emptiness.
    if (!text.empty())
        text += "\r\n";
    return text;
}

}  // namespace Platform

// Takes the text from the system table only; source, language and arguments are ignored, and the
// result counts characters without the terminator.
DWORD FormatMessageA(DWORD flags, const void* /*source*/, DWORD code, DWORD /*languageId*/, char* buffer, DWORD size,
                     void* /*arguments*/)
{
    // Only the system table exists; its texts come back as with
    // FORMAT_MESSAGE_IGNORE_INSERTS, whatever the flags say.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !buffer) {
        // Also taken when buffer is null, in either mode, because the allocating mode writes the
        // block's address through it.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The text already ends in CR LF, so the count returned includes those two characters.
    const std::string text = Platform::GetSystemMessageText(code);
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `buffer` is really a char** that receives a block for LocalFree.
        const size_t bytes = std::max<size_t>(text.size() + 1, size);
        // calloc zero-fills, so any bytes past the terminator in an enlarged block are zero.
        char* block = static_cast<char*>(std::calloc(bytes, 1));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
        // Example: code 5 gives "Access is denied." plus CR LF, 19 characters, in a block of at
        // least 20 bytes.
        return static_cast<DWORD>(text.size());
    }
    // size counts the terminator: the 19-character text of code 5 needs size 20, and size 19 fails
    // with nothing written.
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Meant for the blocks FormatMessageA allocated with calloc; a null block is accepted because
// std::free ignores it. Always returns null, the success value of the Windows call.
void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}
