/*
 * Converts text between UTF-16 and the locale's character set through iconv. Each call opens its
 * own Converter, which closes the descriptor when it goes out of scope. FromWide never fails: it
 * falls back to ASCII or '?'. ToWide fails on any byte sequence it cannot convert.
 */
#include "sink/tools/TerminalText.h"

#include <iconv.h>
#include <langinfo.h>

#include <string>

#include "platform/win32/IconvRun.h"

namespace TerminalText {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (IsOpen())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open signals failure with (iconv_t)-1, so the destructor closes only a descriptor that
    // actually opened.
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts `in` whole; at a byte sequence it cannot convert, `onError`
    // says how many input bytes to skip and appends its stand-in, or returns
    // 0 to fail.
    template <class OnError>
    bool Convert(std::string_view in, std::string& out, OnError onError)
    {
        return Platform::RunIconv(m_cd, in, out, [&onError](std::string_view, std::string& converted) {
            return onError(converted);
        });
    }

private:
    iconv_t m_cd;
};

const char* Charset()
{
    const char* name = nl_langinfo(CODESET);
    // A null or empty codeset name falls back to the ASCII name.
    return name && *name ? name : "ANSI_X3.4-1968";
}

}  // namespace

std::string FromWide(std::u16string_view text)
{
    Converter converter(Charset(), "UTF-16LE");
    std::string out;
    const std::string bytes = Platform::Utf16LeBytes(text);
    if (!converter.IsOpen()) {
        // Without a converter, code units below 0x80 pass through unchanged and every other unit
        // becomes '?'.
        for (char16_t c : text)
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    converter.Convert(bytes, out, [&](std::string& converted) {
        converted.push_back('?');
        // Skipping 2 bytes passes over one UTF-16LE code unit, so each unconvertible unit becomes
        // one '?'.
        return size_t{2};
    });
    return out;
}

bool ToWide(std::string_view text, std::u16string& wide)
{
    Converter converter("UTF-16LE", Charset());
    std::string bytes;
    // Returning 0 makes Convert fail at the first invalid sequence, so `wide` is left unchanged.
    if (!converter.IsOpen() || !converter.Convert(text, bytes, [](std::string&) { return size_t{0}; }))
        return false;
    wide = Platform::Utf16FromLeBytes(bytes);
    return true;
}

}  // namespace TerminalText
