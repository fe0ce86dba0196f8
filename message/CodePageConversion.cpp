/*
 * Converts between a code page and UTF-16 using the two-pass Win32 calls: the first call asks for
 * the size, the second converts. Passing -1 as the length makes each count include the terminating
 * zero, and the text ends at its first zero. An empty input returns empty without any system call.
 * Either failing call raises with GetLastError.
 */
#include "message/CodePageConversion.h"

#include <string>

#include "base/KvException.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

CStringW ConvertToUnicode(CStringA text, UINT codePage)
{
    if (text.IsEmpty())
        return CStringW();
    const int needed = MultiByteToWideChar(codePage, 0, text.GetString(), -1, nullptr, 0);
    if (needed <= 0)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       "Failed to get required buffer lenght for MultiByteToWideChar conversion");
    // The count includes the zero. For "abc", needed is 4, the buffer holds 5, and the resize
    // below leaves 3 characters.
    std::u16string buffer(static_cast<size_t>(needed) + 1, u'\0');
    const int written = MultiByteToWideChar(codePage, 0, text.GetString(), -1, buffer.data(), needed + 1);
    if (written <= 0)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       "Failed to convert strings using MultiByteToWideChar");
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return CStringW(std::move(buffer));
}

CStringA ConvertFromUnicode(CStringW text, UINT codePage)
{
    if (text.IsEmpty())
        return CStringA();
    const int needed = WideCharToMultiByte(codePage, 0, text.GetString(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       "Failed to get required buffer lenght for WideCharToMultiByte conversion");
    // Sized one byte beyond the reported count, which already includes the zero. The resize below
    // then cuts the buffer at its first zero.
    std::string buffer(static_cast<size_t>(needed) + 1, '\0');
    const int written =
        WideCharToMultiByte(codePage, 0, text.GetString(), -1, buffer.data(), needed + 1, nullptr, nullptr);
    if (written <= 0)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       "Failed to convert strings using WideCharToMultiByte");
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return CStringA(std::move(buffer));
}
