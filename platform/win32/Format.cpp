/*
 * Formats printf-style text from an array of FormatArg, for narrow (ANSI) and for UTF-16 format
 * strings alike. Formatter<CharT> walks the format and copies plain text. For each directive it
 * parses flags, width, precision and length modifiers into a Spec, then hands off to a handler
 * that takes the next argument in order. Numbers go through snprintf with a rebuilt narrow format,
 * and its bytes are widened unit by unit. Characters and strings are converted between the code
 * page and UTF-16 and padded here. Arguments are consumed strictly left to right, and in debug
 * builds asserts flag a count mismatch.
 */
#include "platform/win32/Format.h"

#include <cassert>
#include <cstdio>
#include <string>

#include "platform/win32/CodePage.h"

namespace Platform {

// Narrow and Wide arguments give 0. A Float is cut toward zero, so 2.9 gives 2.
int64_t FormatArg::AsSigned() const
{
    switch (m_kind) {
    case Kind::Signed: return m_signed;
    case Kind::Unsigned: return static_cast<int64_t>(m_unsigned);
    case Kind::Float: return static_cast<int64_t>(m_float);
    case Kind::Pointer: return static_cast<int64_t>(reinterpret_cast<intptr_t>(m_pointer));
    default: return 0;
    }
}

// A Signed -1 becomes 0xFFFFFFFFFFFFFFFF here; Integer then masks it to the length, so %u prints
// 4294967295.
uint64_t FormatArg::AsUnsigned() const
{
    switch (m_kind) {
    case Kind::Signed: return static_cast<uint64_t>(m_signed);
    case Kind::Unsigned: return m_unsigned;
    case Kind::Float: return static_cast<uint64_t>(m_float);
    case Kind::Pointer: return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pointer));
    default: return 0;
    }
}

// Pointer, Narrow and Wide arguments give 0.0.
double FormatArg::AsFloat() const
{
    switch (m_kind) {
    case Kind::Signed: return static_cast<double>(m_signed);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    case Kind::Float: return m_float;
    default: return 0;
    }
}

namespace {

// Char stands for hh; Size covers z, t, j and a bare I.
enum class Length { Default, Short, Char, Long, LongLong, Size };

// A width or precision of -1 means none was given. The flags stay as characters so that Printf can
// write them back into a C format.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::Default;
    bool narrowForced = false;  // %hs, %hc
    bool wideForced = false;    // %ls, %lc, %ws
};

template <typename CharT>
class Formatter {
public:
    // A null format gives an empty result. `args` must hold `count` entries and outlive Run.
    Formatter(const CharT* format, const FormatArg* args, size_t count) : m_format(format), m_args(args), m_count(count) {}

    // A '%' at the very end moves p onto the terminator; Directive then finds no conversion and
    // returns it, so the lone '%' is dropped.
    std::basic_string<CharT> Run()
    {
        if (!m_format)
            return {};
        const CharT* p = m_format;
        while (*p) {
            if (*p != CharT('%')) {
                m_out.push_back(*p++);
                continue;
            }
            ++p;
            if (*p == CharT('%')) {
                m_out.push_back(CharT('%'));
                ++p;
                continue;
            }
            p = Directive(p);
        }
        assert(m_next == m_count && "format has fewer directives than arguments");
        return std::move(m_out);
    }

private:
    // Out of arguments in a release build, this returns null and the directive prints nothing.
    const FormatArg* NextArg()
    {
        if (m_next >= m_count) {
            assert(false && "format has more directives than arguments");
            return nullptr;
        }
        return &m_args[m_next++];
    }

    // Digits are capped at 100000, so "999999" reads as 100000 and n*10 cannot overflow an int. A
    // '*' takes the next argument as the number.
    int ReadNumber(const CharT*& p)
    {
        if (*p == CharT('*')) {
            ++p;
            const FormatArg* a = NextArg();
            return a ? static_cast<int>(a->AsSigned()) : 0;
        }
        int n = 0;
        while (*p >= CharT('0') && *p <= CharT('9'))
            n = std::min(n * 10 + static_cast<int>(*p++ - CharT('0')), 100000);
        return n;
    }

    // Parses in C order (flags, width, precision, length, conversion) and returns the position
    // after the directive. A '*' width of -5 becomes width 5 with a '-' flag.
    const CharT* Directive(const CharT* p)
    {
        Spec spec;
        while (*p == CharT('-') || *p == CharT('+') || *p == CharT(' ') || *p == CharT('#') || *p == CharT('0'))
            spec.flags.push_back(static_cast<char>(*p++));
        if (*p == CharT('*') || (*p >= CharT('0') && *p <= CharT('9'))) {
            spec.width = ReadNumber(p);
            if (spec.width < 0) {
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
        }
        if (*p == CharT('.')) {
            ++p;
            // A negative precision from '*' counts as none, as in C.
            const int precision = ReadNumber(p);
            spec.precision = precision < 0 ? -1 : precision;
        }
        // Modifiers may stack: "hh" turns Short into Char and "ll" turns Long into LongLong. Any h
        // marks the text as narrow and any l or w marks it as wide, even on numeric conversions
        // where these marks have no effect. I32 leaves the length as it is.
        for (;;) {
            if (*p == CharT('h')) {
                ++p;
                spec.length = spec.length == Length::Short ? Length::Char : Length::Short;
                spec.narrowForced = true;
            } else if (*p == CharT('l')) {
                ++p;
                spec.length = spec.length == Length::Long ? Length::LongLong : Length::Long;
                spec.wideForced = true;
            } else if (*p == CharT('w')) {
                ++p;
                spec.wideForced = true;
            } else if (*p == CharT('z') || *p == CharT('t') || *p == CharT('j')) {
                ++p;
                spec.length = Length::Size;
            } else if (*p == CharT('I') && p[1] == CharT('6') && p[2] == CharT('4')) {
                p += 3;
                spec.length = Length::LongLong;
            } else if (*p == CharT('I') && p[1] == CharT('3') && p[2] == CharT('2')) {
                p += 3;
            } else if (*p == CharT('I')) {
                ++p;
                spec.length = Length::Size;
            } else {
                break;
            }
        }
        const CharT conv = *p;
        // The format ended inside the directive: returning the terminator stops Run's loop.
        if (!conv)
            return p;
        ++p;
        switch (conv) {
        case CharT('d'):
        case CharT('i'): Integer(spec, 'd', true); break;
        case CharT('u'): Integer(spec, 'u', false); break;
        case CharT('o'): Integer(spec, 'o', false); break;
        case CharT('x'): Integer(spec, 'x', false); break;
        case CharT('X'): Integer(spec, 'X', false); break;
        case CharT('e'):
        case CharT('E'):
        case CharT('f'):
        case CharT('F'):
        case CharT('g'):
        case CharT('G'):
        case CharT('a'):
        case CharT('A'): Float(spec, static_cast<char>(conv)); break;
        case CharT('p'): Pointer(spec); break;
        // In a narrow format %c is a byte unless l or w is given; in a wide format it is a UTF-16
        // unit unless h is given. %C is the reverse.
        case CharT('c'): Char(spec, std::is_same_v<CharT, char> ? spec.wideForced : !spec.narrowForced); break;
        case CharT('C'): Char(spec, std::is_same_v<CharT, char> ? !spec.narrowForced : spec.wideForced); break;
        // The flag only records what the directive expects; String converts from the argument's
        // own kind, so a wide string under a narrow %s still prints.
        case CharT('s'): String(spec, !spec.wideForced && (std::is_same_v<CharT, char> ? true : spec.narrowForced)); break;
        case CharT('S'): String(spec, !spec.narrowForced && (std::is_same_v<CharT, char> ? false : !spec.wideForced)); break;
        // Consuming the argument keeps the ones after it matched to their directives.
        case CharT('n'): NextArg(); break;  // never write through an argument
        default:
            // Unknown conversion: keep the text as written.
            m_out.push_back(CharT('%'));
            m_out.push_back(conv);
            break;
        }
        return p;
    }

    // Rebuilds a C format from the Spec: flags "-", width 8, precision 3, "ll" and 'd' give
    // "%-8.3lld". Output of up to 127 characters fits in `small`. Longer output is formatted a
    // second time into a buffer of the exact size, and a negative snprintf result gives empty
    // text.
    std::string Printf(const Spec& spec, const char* lengthMod, char conv, auto value)
    {
        std::string fmt = "%" + spec.flags;
        if (spec.width >= 0)
            fmt += std::to_string(spec.width);
        if (spec.precision >= 0)
            fmt += "." + std::to_string(spec.precision);
        fmt += lengthMod;
        fmt += conv;
        char small[128];
        int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < sizeof small)
            return std::string(small, static_cast<size_t>(n));
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), fmt.c_str(), value);
        big.resize(static_cast<size_t>(n));
        return big;
    }

    // Each byte goes through unsigned char, so a high byte widens to a value from 0x80 to 0xFF
    // instead of a negative one.
    void PutAscii(const std::string& s)
    {
        for (char c : s)
            m_out.push_back(static_cast<CharT>(static_cast<unsigned char>(c)));
    }

    // The value is narrowed to its length first, then always passed as a long long with "ll" so
    // snprintf reads the type it was given. With the default length, 5000000000 under %d prints
    // 705032704. Size, Long and LongLong keep all 64 bits.
    void Integer(const Spec& spec, char conv, bool isSigned)
    {
        const FormatArg* a = NextArg();
        if (!a)
            return;
        if (a->kind() == FormatArg::Kind::Narrow || a->kind() == FormatArg::Kind::Wide) {
            assert(false && "string argument for a numeric directive");
            String(spec, a->kind() == FormatArg::Kind::Narrow, a);
            return;
        }
        if (isSigned) {
            int64_t v = a->AsSigned();
            switch (spec.length) {
            case Length::Char: v = static_cast<signed char>(v); break;
            case Length::Short: v = static_cast<short>(v); break;
            case Length::Default: v = static_cast<int32_t>(v); break;
            default: break;
            }
            PutAscii(Printf(spec, "ll", conv, static_cast<long long>(v)));
        } else {
            uint64_t v = a->AsUnsigned();
            switch (spec.length) {
            case Length::Char: v = static_cast<unsigned char>(v); break;
            case Length::Short: v = static_cast<unsigned short>(v); break;
            case Length::Default: v = static_cast<uint32_t>(v); break;
            default: break;
            }
            PutAscii(Printf(spec, "ll", conv, static_cast<unsigned long long>(v)));
        }
    }

    // Always passed as a double with no length modifier, which matches every floating conversion.
    void Float(const Spec& spec, char conv)
    {
        const FormatArg* a = NextArg();
        if (a)
            PutAscii(Printf(spec, "", conv, a->AsFloat()));
    }

    // Flags are dropped and the precision is set to two digits per byte, so on a 64-bit build
    // 0x1234 prints as 0000000000001234. A width still applies.
    void Pointer(const Spec& spec)
    {
        const FormatArg* a = NextArg();
        if (!a)
            return;
        // The Windows runtime prints pointers as upper-case hex of full width.
        Spec s = spec;
        s.flags.clear();
        s.precision = static_cast<int>(sizeof(void*) * 2);
        PutAscii(Printf(s, "ll", 'X', static_cast<unsigned long long>(a->AsUnsigned())));
    }

    // `wideChar`: the directive names a UTF-16 unit (else a byte of the ANSI
    // code page); a character of the other width is converted.
    void Char(const Spec& spec, bool wideChar)
    {
        const FormatArg* a = NextArg();
        if (!a)
            return;
        // A string given to %c is printed as a string.
        if (a->kind() == FormatArg::Kind::Narrow || a->kind() == FormatArg::Kind::Wide) {
            String(spec, a->kind() == FormatArg::Kind::Narrow, a);
            return;
        }
        std::basic_string<CharT> text;
        if (wideChar) {
            const char16_t unit = static_cast<char16_t>(a->AsUnsigned());
            if constexpr (std::is_same_v<CharT, char>)
                text = ToNarrow(std::u16string_view(&unit, 1));
            else
                text.push_back(unit);
        } else {
            const char byte = static_cast<char>(a->AsUnsigned());
            if constexpr (std::is_same_v<CharT, char>)
                text.push_back(byte);
            else
                text = ToWide(std::string_view(&byte, 1));
        }
        // Only the width is applied here; the precision is not.
        Pad(spec, text);
    }

    void String(const Spec& spec, bool /*narrowExpected*/, const FormatArg* given = nullptr)
    {
        // Integer and Char pass their argument in so it is not consumed twice.
        const FormatArg* a = given ? given : NextArg();
        if (!a)
            return;
        std::basic_string<CharT> text;
        switch (a->kind()) {
        case FormatArg::Kind::Narrow:
            if constexpr (std::is_same_v<CharT, char>)
                text.assign(a->narrow());
            else
                text = ToWide(a->narrow());
            break;
        case FormatArg::Kind::Wide:
            if constexpr (std::is_same_v<CharT, char>)
                text = ToNarrow(a->wide());
            else
                text.assign(a->wide());
            break;
        // A number given to %s is printed in decimal without width or precision.
        default:
            assert(false && "numeric argument for a string directive");
            PutAscii(a->kind() == FormatArg::Kind::Unsigned ? std::to_string(a->AsUnsigned()) : std::to_string(a->AsSigned()));
            return;
        }
        // Precision counts code units of the converted text: "%.3s" of "abcdef" gives "abc".
        if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
            text.resize(static_cast<size_t>(spec.precision));
        Pad(spec, text);
    }

    // '-' pads on the right with spaces. Otherwise '0' pads on the left with zeros, so "%05s" of
    // "ab" gives "000ab". A width of 0 or none adds nothing.
    void Pad(const Spec& spec, const std::basic_string<CharT>& text)
    {
        const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
        const size_t fill = width > text.size() ? width - text.size() : 0;
        const bool left = spec.flags.find('-') != std::string::npos;
        const CharT padChar = (!left && spec.flags.find('0') != std::string::npos) ? CharT('0') : CharT(' ');
        if (!left)
            m_out.append(fill, padChar);
        m_out += text;
        if (left)
            m_out.append(fill, CharT(' '));
    }

    const CharT* m_format;
    const FormatArg* m_args;
    size_t m_count;
    // The index of the next argument to consume; Run's assert compares it with m_count once the
    // whole format is read.
    size_t m_next = 0;
    std::basic_string<CharT> m_out;
};

}  // namespace

// Each call builds a new Formatter, so no state is shared between calls.
std::string FormatNarrow(const char* format, const FormatArg* args, size_t count)
{
    return Formatter<char>(format, args, count).Run();
}

std::u16string FormatWide(const char16_t* format, const FormatArg* args, size_t count)
{
    return Formatter<char16_t>(format, args, count).Run();
}

}  // namespace Platform
