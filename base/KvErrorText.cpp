/*
 * Turns numeric error codes into readable text. GetSystemErrorText asks the platform for the
 * system message of a code, and GetMapiErrorName looks the code up in a fixed MAPI table.
 * FormatMapiErrorText tries the table first, falls back to the system text, and appends the code
 * in hex. Error::ToOneLine flattens text of several lines, such as a system message, into one log
 * line. No state is shared; each function works only on its argument.
 */
#include "base/KvErrorText.h"

#include <iterator>

#include "base/StrFormat.h"
#include "platform/win32/ErrorText.h"

namespace {

struct MapiErrorName {
    uint32_t code;
    const char* text;
};

// Builds a full code from the low part kept in the table: MapiError(0x10F) gives 0x8004010F.
// MapiWarning leaves the top bit clear, so MapiWarning(0x203) gives 0x00040203.
constexpr uint32_t MapiError(uint32_t n) { return 0x80040000u | n; }
constexpr uint32_t MapiWarning(uint32_t n) { return 0x00040000u | n; }

// The MAPI error codes with the values of the published MAPI headers.
constexpr MapiErrorName kMapiErrorNames[] = {
    {MapiError(0x102), "MAPI_E_NO_SUPPORT"},
    {MapiError(0x103), "MAPI_E_BAD_CHARWIDTH"},
    {MapiError(0x105), "Text string is too long (MAPI_E_STRING_TOO_LONG)"},
    {MapiError(0x106), "Unknown flags (MAPI_E_UNKNOWN_FLAGS)"},
    {MapiError(0x107), "Invalid object entry id (MAPI_E_INVALID_ENTRYID)"},
    {MapiError(0x108), "MAPI_E_INVALID_OBJECT"},
    {MapiError(0x109), "MAPI_E_OBJECT_CHANGED"},
    {MapiError(0x10A), "MAPI_E_OBJECT_DELETED"},
    {MapiError(0x10B), "MAPI_E_BUSY"},
    {MapiError(0x10D), "MAPI_E_NOT_ENOUGH_DISK"},
    {MapiError(0x10E), "MAPI_E_NOT_ENOUGH_RESOURCES"},
    {MapiError(0x10F), "Element not found (MAPI_E_NOT_FOUND)"},
    {MapiError(0x110), "MAPI_E_VERSION"},
    {MapiError(0x111), "MAPI logon failed (MAPI_E_LOGON_FAILED)"},
    {MapiError(0x112), "MAPI_E_SESSION_LIMIT"},
    {MapiError(0x113), "Action canceled by the user (MAPI_E_USER_CANCEL)"},
    {MapiError(0x114), "MAPI_E_UNABLE_TO_ABORT"},
    {MapiError(0x115), "Network error (MAPI_E_NETWORK_ERROR)"},
    {MapiError(0x116), "File system error or PST file size exceeded 2GB (MAPI_E_DISK_ERROR)"},
    {0x80070005u, "Access denied (MAPI_E_NO_ACCESS)"},
    {MapiError(0x117), "MAPI_E_TOO_COMPLEX"},
    {MapiError(0x118), "MAPI_E_BAD_COLUMN"},
    {MapiError(0x119), "MAPI_E_EXTENDED_ERROR"},
    {MapiError(0x11A), "MAPI_E_COMPUTED"},
    {MapiError(0x11B), "MAPI_E_CORRUPT_DATA"},
    {MapiError(0x11C), "MAPI_E_UNCONFIGURED"},
    {MapiError(0x11D), "MAPI_E_FAILONEPROVIDER"},
    {MapiError(0x11E), "MAPI_E_UNKNOWN_CPID"},
    {MapiError(0x11F), "MAPI_E_UNKNOWN_LCID"},
    {MapiError(0x120), "MAPI_E_PASSWORD_CHANGE_REQUIRED"},
    {MapiError(0x121), "MAPI_E_PASSWORD_EXPIRED"},
    {MapiError(0x122), "MAPI_E_INVALID_WORKSTATION_ACCOUNT"},
    {MapiError(0x123), "MAPI_E_INVALID_ACCESS_TIME"},
    {MapiError(0x124), "MAPI_E_ACCOUNT_DISABLED"},
    {MapiError(0x200), "MAPI_E_END_OF_SESSION"},
    {MapiError(0x201), "MAPI_E_UNKNOWN_ENTRYID"},
    {MapiError(0x202), "MAPI_E_MISSING_REQUIRED_COLUMN"},
    {MapiWarning(0x203), "MAPI_W_NO_SERVICE"},
    {MapiError(0x301), "MAPI_E_BAD_VALUE"},
    {MapiError(0x302), "MAPI_E_INVALID_TYPE"},
    {MapiError(0x303), "MAPI_E_TYPE_NO_SUPPORT"},
    {MapiError(0x304), "MAPI_E_UNEXPECTED_TYPE"},
    {MapiError(0x305), "MAPI_E_TOO_BIG"},
    {MapiError(0x306), "MAPI_E_DECLINE_COPY"},
    {MapiError(0x307), "MAPI_E_UNEXPECTED_ID"},
    {MapiWarning(0x380), "MAPI_W_ERRORS_RETURNED"},
    {MapiError(0x400), "MAPI_E_UNABLE_TO_COMPLETE"},
    {MapiError(0x401), "MAPI_E_TIMEOUT"},
    {MapiError(0x402), "MAPI_E_TABLE_EMPTY"},
    {MapiError(0x403), "MAPI_E_TABLE_TOO_BIG"},
    {MapiError(0x405), "MAPI_E_INVALID_BOOKMARK"},
    {MapiWarning(0x481), "MAPI_W_POSITION_CHANGED"},
    {MapiWarning(0x482), "MAPI_W_APPROX_COUNT"},
    {MapiError(0x500), "MAPI_E_WAIT"},
    {MapiError(0x501), "MAPI_E_CANCEL"},
    {MapiError(0x502), "MAPI_E_NOT_ME"},
    {MapiWarning(0x580), "MAPI_W_CANCEL_MESSAGE"},
    {MapiError(0x600), "MAPI_E_CORRUPT_STORE"},
    {MapiError(0x601), "MAPI_E_NOT_IN_QUEUE"},
    {MapiError(0x602), "MAPI_E_NO_SUPPRESS"},
    {MapiError(0x604), "MAPI_E_COLLISION"},
    {MapiError(0x605), "MAPI_E_NOT_INITIALIZED"},
    {MapiError(0x606), "MAPI_E_NON_STANDARD"},
    {MapiError(0x607), "MAPI_E_NO_RECIPIENTS"},
    {MapiError(0x608), "MAPI_E_SUBMITTED"},
    {MapiError(0x609), "MAPI_E_HAS_FOLDERS"},
    {MapiError(0x60A), "MAPI_E_HAS_MESSAGES"},
    {MapiError(0x60B), "MAPI_E_FOLDER_CYCLE"},
    {MapiWarning(0x680), "MAPI_W_PARTIAL_COMPLETION"},
    {MapiError(0x700), "MAPI_E_AMBIGUOUS_RECIP"},
};
// Pins the row count, so adding or removing a row fails the build until this number changes with
// it.
static_assert(std::size(kMapiErrorNames) == 70);

}  // namespace

CStringA GetSystemErrorText(int32_t code)
{
    if (code == 0)
        return CStringA();
    // The cast keeps the bit pattern, so a failing HRESULT, negative as int32, reaches the
    // platform as its unsigned value, such as 0x80070005.
    return CStringA(Platform::GetSystemMessageText(static_cast<DWORD>(code)));
}

CStringA GetMapiErrorName(int32_t code)
{
    if (code == 0)
        return CStringA();
    // Linear scan where the first match wins. Both sides compare as unsigned, so the negative
    // int32 form of 0x8004010F finds "Element not found (MAPI_E_NOT_FOUND)". The access-denied row
    // holds a literal code rather than a MapiError value and is matched the same way.
    for (const auto& row : kMapiErrorNames)
        if (row.code == static_cast<uint32_t>(code))
            return CStringA(row.text);
    return CStringA();
}

CStringA FormatMapiErrorText(int32_t code)
{
    CStringA name = GetMapiErrorName(code);
    // When the table has no row for the code, the system text takes its place.
    if (name.IsEmpty())
        name = GetSystemErrorText(code);
    // The code is printed as unsigned, so an HRESULT shows in hex rather than as a negative
    // number.
    return StrFormat("%s (%#x).", name, static_cast<uint32_t>(code));
}

namespace Error {

// Holds each line break back as a pending flag and resolves it only when the next visible
// character arrives. That collapses runs of breaks and drops breaks at either end. For example,
// "Access denied.\r\n\r\n  Code 5" becomes "Access denied. - Code 5".
std::string ToOneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool pendingBreak = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // A break before any kept text leaves the flag clear, so leading breaks vanish. A
            // break at the end sets the flag, but nothing follows to resolve it.
            pendingBreak = !line.empty();
            continue;
        }
        if (pendingBreak) {
            // The blanks around the break give way to the separator.
            if (c == ' ' || c == '\t')
                continue;
            // Blanks that ended the previous line are removed only here, when a break is resolved.
            // Blanks before a break at the very end stay.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            line += " - ";
            pendingBreak = false;
        }
        line += c;
    }
    return line;
}

}  // namespace Error
