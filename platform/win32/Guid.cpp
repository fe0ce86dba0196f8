/*
 * Converts GUIDs to and from the braced upper-case text form and makes new ones for CoCreateGuid,
 * either from a generator installed for tests or from getrandom bytes marked as version 4. The
 * generator lives in a mutex-guarded std::function that CoCreateGuid copies under the lock and
 * then calls outside it. The narrow and UTF-16 parsers share one template, and StringFromGUID2
 * widens the narrow text that GuidToString formats.
 */
#include "platform/win32/Guid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

std::mutex g_lock;
std::function<GUID()> g_generator;

// getrandom may return fewer bytes than asked, so the loop advances until every byte is filled. A
// signal (EINTR) retries; any other failure returns false and leaves the buffer partly written.
bool RandomBytes(void* buffer, size_t size)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

template <typename CharT>
bool Parse(std::basic_string_view<CharT> text, GUID& guid)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != CharT('{') || text[37] != CharT('}'))
        return false;
    unsigned char bytes[16];
    size_t count = 0;
    // i walks characters 1 to 36. Positions 9, 14, 19 and 24 must be dashes, and each other pair
    // yields one byte, so count ends at exactly 16.
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != CharT('-'))
                return false;
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[count++] = static_cast<unsigned char>(high << 4 | low);
        i += 2;
    }
    // Fields are read most significant byte first, matching the numbers GuidToString prints, so
    // text survives a round trip on any host byte order. For example, "{01234567-89AB-..." gives
    // Data1 0x01234567 and Data2 0x89AB. `guid` is written only here, after every check has
    // passed.
    guid.Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                 static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace

std::string GuidToString(const GUID& guid)
{
    // Holds the 38 characters plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::u16string GuidToWideString(const GUID& guid)
{
    const std::string text = GuidToString(guid);
    // Every character is a hex digit, brace or dash, so widening one char per unit is exact.
    return std::u16string(text.begin(), text.end());
}

bool GuidFromString(std::string_view text, GUID& guid)
{
    return Parse(text, guid);
}

bool GuidFromString(std::u16string_view text, GUID& guid)
{
    return Parse(text, guid);
}

void SetGuidGeneratorForTests(std::function<GUID()> generator)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_generator = std::move(generator);
}

}  // namespace Platform

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    // Calling the generator outside the lock lets it call SetGuidGeneratorForTests itself without
    // deadlocking.
    std::function<GUID()> generator;
    {
        std::lock_guard<std::mutex> guard(Platform::g_lock);
        generator = Platform::g_generator;
    }
    if (generator) {
        *guid = generator();
        return S_OK;
    }
    GUID value;
    if (!Platform::RandomBytes(&value, sizeof value))
        return E_FAIL;
    // Version 4 (random), variant 10xx as RFC 4122 defines them.
    value.Data3 = static_cast<WORD>((value.Data3 & 0x0FFF) | 0x4000);
    // For example, random Data3 0xFFFF becomes 0x4FFF, and Data4[0] 0xFF becomes 0xBF.
    value.Data4[0] = static_cast<BYTE>((value.Data4[0] & 0x3F) | 0x80);
    *guid = value;
    return S_OK;
}

int StringFromGUID2(const GUID& guid, char16_t* buffer, int bufferLength)
{
    // Text and terminator need 39 units; a smaller or null buffer gets nothing written.
    if (!buffer || bufferLength < 39)
        return 0;
    const std::u16string text = Platform::GuidToWideString(guid);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    // Always 39: 38 characters plus the terminator.
    return static_cast<int>(text.size() + 1);
}
