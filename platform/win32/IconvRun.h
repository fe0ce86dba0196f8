// One run of iconv over a whole input, in pieces of a fixed buffer.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace Platform {

// UTF-16 units as the bytes iconv reads under the name "UTF-16LE".
inline std::string Utf16LeBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The UTF-16 units of bytes iconv wrote under the name "UTF-16LE" (an odd
// last byte is left out).
inline std::u16string Utf16FromLeBytes(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// Converts all of `input` with `cd`, appending to `output`. Where iconv stops
// at something it cannot convert, `skip(rest, output)` appends what stands in
// for it and returns how many input bytes to pass over; 0 ends the run with
// false. The shift state is reset after each skip.
template <class Skip>
bool RunIconv(iconv_t cd, std::string_view input, std::string& output, Skip skip)
{
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        output.append(buffer, sizeof buffer - outLeft);
        if (result == static_cast<size_t>(-1) && error != E2BIG) {
            const size_t count = skip(std::string_view(in, inLeft), output);
            if (count == 0 || count > inLeft)
                return false;
            in += count;
            inLeft -= count;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// Appends what brings the output back to its initial shift state (ISO-2022
// and the like), at the end of a run.
inline void FlushIconv(iconv_t cd, std::string& output)
{
    char buffer[64];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, sizeof buffer - outLeft);
}

}  // namespace Platform
