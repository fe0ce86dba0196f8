#include "platform/win32/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win32/CodePage.h"

namespace Platform {
namespace {

std::mutex g_lock;
MessageBoxHook g_hook;

// Without a window system the box becomes one line on standard error, in the
// terminal's UTF-8; nobody can answer, so the answer is OK.
int WriteToStandardError(const char* text, const char* caption, UINT /*style*/)
{
    const std::string line = Utf16ToUtf8(ToWide(caption ? caption : "Error")) + ": " +
                             Utf16ToUtf8(ToWide(text ? text : "")) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return IDOK;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> guard(g_lock);
    MessageBoxHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

}  // namespace Platform

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT style)
{
    Platform::MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(Platform::g_lock);
        hook = Platform::g_hook;
    }
    return hook ? hook(text, caption, style) : Platform::WriteToStandardError(text, caption, style);
}
