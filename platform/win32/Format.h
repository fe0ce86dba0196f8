// printf-style formatting with type-safe arguments.
//
// Directives follow the Windows C runtime: flags "-+ #0", width and precision
// (numbers or '*'), the length modifiers h, hh, l, ll, I64, z, and the
// conversions d i u o x X c C s S e E f g G p %. In a narrow format %s takes a
// narrow string and %S a wide one; in a wide format the other way round; %hs
// and %ls name the width explicitly. A string of the other width is converted
// through the ANSI code page. Arguments are captured by type, so objects never
// go through C varargs; an argument that does not fit its directive is
// printed as well as it can be (a number for %s, the text for %d).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Platform {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Float, Narrow, Wide, Pointer };

    FormatArg(std::string_view s) : m_kind(Kind::Narrow), m_narrow(s) {}
    FormatArg(std::u16string_view s) : m_kind(Kind::Wide), m_wide(s) {}
    FormatArg(const char* s) : m_kind(Kind::Narrow), m_narrow(s ? std::string_view(s) : std::string_view("(null)")) {}
    FormatArg(const char16_t* s) : m_kind(Kind::Wide), m_wide(s ? std::u16string_view(s) : std::u16string_view(u"(null)")) {}
    FormatArg(const void* p) : m_kind(Kind::Pointer), m_pointer(p) {}
    FormatArg(double v) : m_kind(Kind::Float), m_float(v) {}
    static FormatArg Signed(int64_t v)
    {
        FormatArg a;
        a.m_kind = Kind::Signed;
        a.m_signed = v;
        return a;
    }
    static FormatArg Unsigned(uint64_t v)
    {
        FormatArg a;
        a.m_kind = Kind::Unsigned;
        a.m_unsigned = v;
        return a;
    }

    Kind kind() const { return m_kind; }
    int64_t AsSigned() const;
    uint64_t AsUnsigned() const;
    double AsFloat() const;
    std::string_view narrow() const { return m_narrow; }
    std::u16string_view wide() const { return m_wide; }
    const void* pointer() const { return m_pointer; }

private:
    FormatArg() = default;

    Kind m_kind = Kind::Signed;
    int64_t m_signed = 0;
    uint64_t m_unsigned = 0;
    double m_float = 0;
    const void* m_pointer = nullptr;
    std::string_view m_narrow;
    std::u16string_view m_wide;
};

// Maps an argument type to a FormatArg; specialised for the string classes.
template <typename T, typename = void>
struct FormatArgTraits {
    static FormatArg Make(const T& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            return FormatArg::Signed(v ? 1 : 0);
        else if constexpr (std::is_enum_v<T>)
            return FormatArgTraits<std::underlying_type_t<T>>::Make(static_cast<std::underlying_type_t<T>>(v));
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            return FormatArg::Signed(static_cast<int64_t>(v));
        else if constexpr (std::is_integral_v<T>)
            return FormatArg::Unsigned(static_cast<uint64_t>(v));
        else if constexpr (std::is_floating_point_v<T>)
            return FormatArg(static_cast<double>(v));
        else if constexpr (std::is_convertible_v<const T&, std::string_view>)
            return FormatArg(std::string_view(v));
        else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
            return FormatArg(std::u16string_view(v));
        else if constexpr (std::is_pointer_v<T>)
            return FormatArg(static_cast<const void*>(v));
        else
            static_assert(sizeof(T) == 0, "type cannot be formatted");
    }
};

template <size_t N>
struct FormatArgTraits<char[N]> {
    static FormatArg Make(const char (&v)[N]) { return FormatArg(static_cast<const char*>(v)); }
};
template <size_t N>
struct FormatArgTraits<char16_t[N]> {
    static FormatArg Make(const char16_t (&v)[N]) { return FormatArg(static_cast<const char16_t*>(v)); }
};
template <>
struct FormatArgTraits<const char*> {
    static FormatArg Make(const char* v) { return FormatArg(v); }
};
template <>
struct FormatArgTraits<char*> {
    static FormatArg Make(const char* v) { return FormatArg(v); }
};
template <>
struct FormatArgTraits<const char16_t*> {
    static FormatArg Make(const char16_t* v) { return FormatArg(v); }
};
template <>
struct FormatArgTraits<char16_t*> {
    static FormatArg Make(const char16_t* v) { return FormatArg(v); }
};

template <typename T>
FormatArg MakeFormatArg(const T& v)
{
    return FormatArgTraits<std::remove_cv_t<T>>::Make(v);
}

std::string FormatNarrow(const char* format, const FormatArg* args, size_t count);
std::u16string FormatWide(const char16_t* format, const FormatArg* args, size_t count);

template <typename CharT, typename... Args>
std::basic_string<CharT> FormatString(const CharT* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        if constexpr (std::is_same_v<CharT, char>)
            return FormatNarrow(format, nullptr, 0);
        else
            return FormatWide(format, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        if constexpr (std::is_same_v<CharT, char>)
            return FormatNarrow(format, list, sizeof...(Args));
        else
            return FormatWide(format, list, sizeof...(Args));
    }
}

}  // namespace Platform
