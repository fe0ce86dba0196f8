// The string classes the code base is written against: CStringA holds narrow
// text (bytes in the ANSI code page), CStringW holds UTF-16 code units.
// Lengths and indices count those units. Case folding and white-space trimming
// are locale-independent: only A-Z fold, and white space is " \t\n\v\f\r".
//
// Narrow and wide forms convert into each other only explicitly, through the
// ANSI code page (CStringW(narrow), CStringA(wide)).
#pragma once

#include <algorithm>
#include <compare>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win32/CodePage.h"
#include "platform/win32/Format.h"

namespace Platform {

// Folds only 'A'–'Z'. Every other unit, including bytes above 127 and non-ASCII UTF-16 letters,
// passes through unchanged: 'Q' gives 'q', '5' stays '5'.
template <typename CharT>
constexpr CharT FoldAsciiLower(CharT c)
{
    return (c >= CharT('A') && c <= CharT('Z')) ? static_cast<CharT>(c - CharT('A') + CharT('a')) : c;
}

// The mirror of FoldAsciiLower: only 'a'–'z' change.
template <typename CharT>
constexpr CharT FoldAsciiUpper(CharT c)
{
    return (c >= CharT('a') && c <= CharT('z')) ? static_cast<CharT>(c - CharT('a') + CharT('A')) : c;
}

// The value of a hex digit (either case), -1 for any other character.
template <typename CharT>
constexpr int HexDigitValue(CharT c)
{
    if (c >= CharT('0') && c <= CharT('9'))
        return static_cast<int>(c - CharT('0'));
    const CharT lower = FoldAsciiLower(c);
    // Letters are folded first, so both cases give the same value: 'B' becomes 'b', giving 1 + 10
    // = 11, while 'g' gives -1.
    return lower >= CharT('a') && lower <= CharT('f') ? static_cast<int>(lower - CharT('a')) + 10 : -1;
}

template <typename CharT>
constexpr bool IsAsciiSpace(CharT c)
{
    return c == CharT(' ') || c == CharT('\t') || c == CharT('\n') || c == CharT('\v') || c == CharT('\f') ||
           c == CharT('\r');
}

// Length of a zero-terminated string of either width (0 for null).
template <typename CharT>
size_t StrLen(const CharT* s)
{
    // A null pointer counts as an empty string.
    return s ? std::char_traits<CharT>::length(s) : 0;
}

// Compares two texts folding A-Z only; <0, 0 or >0 like strcmp, comparing units
// as unsigned values.
template <typename CharT>
int CompareNoCase(std::basic_string_view<CharT> a, std::basic_string_view<CharT> b)
{
    using U = std::make_unsigned_t<CharT>;
    // Units are compared only up to the shorter length. If they are all equal, the shorter text
    // sorts first, so "ab" against "ABC" gives -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned matters for char. Byte 0xE9 would otherwise be negative and sort
        // before 'a'; as unsigned it is 233 and sorts after it.
        const U ca = static_cast<U>(FoldAsciiLower(a[i]));
        const U cb = static_cast<U>(FoldAsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace Platform

// All state lives in one std::basic_string, and every member works on it. Null C-string arguments
// are treated as empty text rather than passed to the standard library.
template <typename CharT>
class CStringT {
public:
    using XCHAR = CharT;
    using PCXSTR = const CharT*;
    using StdString = std::basic_string<CharT>;
    using View = std::basic_string_view<CharT>;
    using OtherChar = std::conditional_t<std::is_same_v<CharT, char>, char16_t, char>;

    CStringT() = default;
    // A null pointer gives an empty string.
    CStringT(const CharT* s) : m_str(s ? s : Empty0()) {}
    // A negative length is clamped to 0. Otherwise `s` must hold at least `length` units, and
    // embedded zeros are kept.
    CStringT(const CharT* s, int length) : m_str(s ? StdString(s, static_cast<size_t>(std::max(length, 0))) : StdString()) {}
    // This is explicit, so a lone character never turns into a string without being asked for.
    explicit CStringT(CharT ch, int repeat = 1) : m_str(static_cast<size_t>(std::max(repeat, 0)), ch) {}
    CStringT(const StdString& s) : m_str(s) {}
    CStringT(StdString&& s) : m_str(std::move(s)) {}
    explicit CStringT(View s) : m_str(s) {}

    // Conversion from the other width, through the ANSI code page.
    explicit CStringT(const OtherChar* s) : m_str(Convert(std::basic_string_view<OtherChar>(s ? s : OtherEmpty0()))) {}
    explicit CStringT(const CStringT<OtherChar>& s) : m_str(Convert(s.view())) {}

    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    // Assigning a null pointer empties the string.
    CStringT& operator=(const CharT* s)
    {
        m_str = s ? s : Empty0();
        return *this;
    }
    CStringT& operator=(CharT ch)
    {
        m_str.assign(1, ch);
        return *this;
    }
    CStringT& operator=(const StdString& s)
    {
        m_str = s;
        return *this;
    }

    // Access.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const CharT* GetString() const { return m_str.c_str(); }
    operator const CharT*() const { return m_str.c_str(); }
    // Reading the terminator (index == length) is allowed and gives 0; code
    // that walks a string up to its zero relies on it. Beyond it throws.
    CharT GetAt(int i) const
    {
        if (i < 0 || i > GetLength())
            throw std::out_of_range("CStringT index");
        return m_str.c_str()[i];
    }
    // Unlike GetAt, this uses at(), so writing at the terminator's index throws. A negative index
    // becomes a huge size_t and throws as well.
    void SetAt(int i, CharT ch) { m_str.at(static_cast<size_t>(i)) = ch; }
    CharT operator[](int i) const { return GetAt(i); }
    const StdString& str() const { return m_str; }
    // The non-const overload lets callers change the text directly.
    StdString& str() { return m_str; }
    View view() const { return m_str; }

    // Raw buffer for C-style writers: GetBuffer makes room for at least
    // `minLength` units; ReleaseBuffer(-1) cuts the text at the first zero.
    CharT* GetBuffer(int minLength = 0)
    {
        // This only ever grows the string, padding with zero units, and never shrinks it. The
        // pointer it returns is valid only until the string next changes length.
        if (minLength > GetLength())
            m_str.resize(static_cast<size_t>(minLength));
        return m_str.data();
    }
    CharT* GetBufferSetLength(int length)
    {
        // Unlike GetBuffer, this sets the exact length, shrinking if needed; a negative length
        // gives 0.
        m_str.resize(static_cast<size_t>(std::max(length, 0)));
        return m_str.data();
    }
    void ReleaseBuffer(int newLength = -1)
    {
        if (newLength < 0)
            newLength = static_cast<int>(std::char_traits<CharT>::length(m_str.c_str()));
        m_str.resize(static_cast<size_t>(newLength));
    }
    void Truncate(int length)
    {
        // Truncate only shortens: a negative length, or one at or beyond the current length,
        // changes nothing.
        if (length >= 0 && length < GetLength())
            m_str.resize(static_cast<size_t>(length));
    }

    // Appending.
    CStringT& Append(const CharT* s)
    {
        if (s)
            m_str.append(s);
        return *this;
    }
    CStringT& Append(const CharT* s, int length)
    {
        // A null pointer or a length of 0 or less appends nothing.
        if (s && length > 0)
            m_str.append(s, static_cast<size_t>(length));
        return *this;
    }
    CStringT& AppendChar(CharT ch)
    {
        m_str.push_back(ch);
        return *this;
    }
    CStringT& operator+=(const CStringT& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CStringT& operator+=(const CharT* s) { return Append(s); }
    CStringT& operator+=(CharT ch) { return AppendChar(ch); }
    CStringT& operator+=(View s)
    {
        m_str.append(s);
        return *this;
    }

    // Comparison: Compare is ordinal on unsigned units; CompareNoCase folds A-Z.
    int Compare(const CharT* s) const
    {
        const int r = View(m_str).compare(View(s ? s : Empty0()));
        // The compare result is reduced to exactly -1, 0 or 1.
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    int CompareNoCase(const CharT* s) const { return Platform::CompareNoCase<CharT>(m_str, View(s ? s : Empty0())); }

    // Searching; every result is an index or -1.
    int Find(CharT ch, int start = 0) const { return ToIndex(start < 0 ? StdString::npos : m_str.find(ch, static_cast<size_t>(start))); }
    int Find(const CharT* s, int start = 0) const
    {
        // A start equal to the length is allowed, so searching for "" in "abc" from 3 returns 3.
        if (!s || start < 0 || start > GetLength())
            return -1;
        return ToIndex(m_str.find(s, static_cast<size_t>(start)));
    }
    int ReverseFind(CharT ch) const { return ToIndex(m_str.rfind(ch)); }
    // A null set finds nothing.
    int FindOneOf(const CharT* set) const { return set ? ToIndex(m_str.find_first_of(set)) : -1; }

    // Parts.
    CStringT Left(int count) const { return CStringT(m_str.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength())))); }
    CStringT Right(int count) const
    {
        const int n = std::clamp(count, 0, GetLength());
        // For example, Right(2) on "abcde" has n = 2, so it takes the text from index 3: "de".
        return CStringT(m_str.substr(static_cast<size_t>(GetLength() - n)));
    }
    CStringT Mid(int start) const { return Mid(start, GetLength()); }
    CStringT Mid(int start, int count) const
    {
        // Both values are clamped. Mid(1, 10) on "abc" keeps start 1 and cuts the count to 2,
        // giving "bc". Mid(5) moves start to 3 and gives "".
        start = std::clamp(start, 0, GetLength());
        count = std::clamp(count, 0, GetLength() - start);
        return CStringT(m_str.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
    }
    CStringT SpanIncluding(const CharT* set) const
    {
        // SpanIncluding takes the leading run of units that are in `set`: "112x" with "12" gives
        // "112". When no unit falls outside the set, npos takes the whole string. A null set gives
        // "".
        const size_t n = set ? m_str.find_first_not_of(set) : 0;
        return CStringT(m_str.substr(0, n));
    }
    CStringT SpanExcluding(const CharT* set) const
    {
        // SpanExcluding takes everything before the first unit in `set`. A null set, or no such
        // unit, gives the whole string.
        const size_t n = set ? m_str.find_first_of(set) : StdString::npos;
        return CStringT(m_str.substr(0, n));
    }

    // Next token after `pos` delimited by any of `delims`; empty tokens are
    // skipped. At the end returns an empty string and sets pos to -1.
    CStringT Tokenize(const CharT* delims, int& pos) const
    {
        // `pos` equal to the length is allowed here, but the search below then finds nothing and
        // ends the walk.
        if (pos < 0 || pos > GetLength()) {
            pos = -1;
            return CStringT();
        }
        // With null delimiters the set is empty, so the rest of the string from `pos` comes back
        // as one token.
        const View d = delims ? View(delims) : View();
        size_t start = m_str.find_first_not_of(d, static_cast<size_t>(pos));
        if (start == StdString::npos) {
            pos = -1;
            return CStringT();
        }
        size_t end = m_str.find_first_of(d, start);
        if (end == StdString::npos)
            end = m_str.size();
        // `pos` moves past the delimiter that ended the token, capped at the length. For "a,,b"
        // with ",": the first call returns "a" with pos 2. The next skips to index 3 and returns
        // "b" with pos 4. The third finds nothing and sets pos to -1.
        pos = static_cast<int>(std::min(end + 1, m_str.size()));
        return CStringT(m_str.substr(start, end - start));
    }

    // Changing in place.
    CStringT& MakeLower()
    {
        // Only A-Z change, as in Platform::FoldAsciiLower; MakeUpper likewise changes only a-z.
        for (auto& c : m_str)
            c = Platform::FoldAsciiLower(c);
        return *this;
    }
    CStringT& MakeUpper()
    {
        for (auto& c : m_str)
            c = Platform::FoldAsciiUpper(c);
        return *this;
    }
    CStringT& MakeReverse()
    {
        std::reverse(m_str.begin(), m_str.end());
        return *this;
    }
    CStringT& TrimLeft()
    {
        size_t i = 0;
        // Only the six ASCII white-space units count. Other units, such as a no-break space, are
        // kept.
        while (i < m_str.size() && Platform::IsAsciiSpace(m_str[i]))
            ++i;
        m_str.erase(0, i);
        return *this;
    }
    CStringT& TrimRight()
    {
        size_t n = m_str.size();
        while (n > 0 && Platform::IsAsciiSpace(m_str[n - 1]))
            --n;
        m_str.resize(n);
        return *this;
    }
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& TrimLeft(CharT ch)
    {
        const size_t i = m_str.find_first_not_of(ch);
        // If every unit equals `ch`, npos means the whole string is erased.
        m_str.erase(0, i == StdString::npos ? m_str.size() : i);
        return *this;
    }
    CStringT& TrimRight(CharT ch)
    {
        const size_t i = m_str.find_last_not_of(ch);
        // npos means nothing but `ch` was found, so the result is empty. Otherwise the text is
        // kept up to and including the last other unit.
        m_str.resize(i == StdString::npos ? 0 : i + 1);
        return *this;
    }
    CStringT& Trim(CharT ch) { return TrimRight(ch).TrimLeft(ch); }
    CStringT& TrimLeft(const CharT* set)
    {
        // A null set leaves the string unchanged; TrimRight(set) below behaves the same way.
        if (set) {
            const size_t i = m_str.find_first_not_of(set);
            m_str.erase(0, i == StdString::npos ? m_str.size() : i);
        }
        return *this;
    }
    CStringT& TrimRight(const CharT* set)
    {
        if (set) {
            const size_t i = m_str.find_last_not_of(set);
            m_str.resize(i == StdString::npos ? 0 : i + 1);
        }
        return *this;
    }
    CStringT& Trim(const CharT* set) { return TrimRight(set).TrimLeft(set); }

    // Replaces every occurrence; returns how many were replaced.
    int Replace(CharT from, CharT to)
    {
        int n = 0;
        for (auto& c : m_str)
            if (c == from) {
                c = to;
                ++n;
            }
        return n;
    }
    int Replace(const CharT* from, const CharT* to)
    {
        const View f(from ? from : Empty0());
        const View t(to ? to : Empty0());
        // An empty `from` would match at every position, so it replaces nothing and returns 0.
        if (f.empty())
            return 0;
        int n = 0;
        StdString out;
        size_t pos = 0;
        // Each search resumes after the previous match, so inserted text is never searched again.
        // Replacing "aa" with "a" in "aaaa" matches at 0 and 2 and gives "aa".
        for (size_t hit; (hit = m_str.find(f, pos)) != StdString::npos; pos = hit + f.size()) {
            out.append(m_str, pos, hit - pos);
            out.append(t);
            ++n;
        }
        // When nothing matched, m_str stays as it was and the partial copy is discarded.
        if (n) {
            out.append(m_str, pos, StdString::npos);
            m_str.swap(out);
        }
        return n;
    }
    int Remove(CharT ch)
    {
        const size_t before = m_str.size();
        // Erase-remove drops every `ch` in one pass; the count is the difference in size.
        m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
        return static_cast<int>(before - m_str.size());
    }
    int Insert(int index, CharT ch)
    {
        // The index is clamped, so a negative index puts the unit first and one past the end
        // appends it. The new length is returned.
        m_str.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), 1, ch);
        return GetLength();
    }
    int Insert(int index, const CharT* s)
    {
        if (s)
            m_str.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), s);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        // An index out of range or a count of 0 or less does nothing. A count running past the end
        // stops at the end, so "abcde".Delete(3, 10) leaves "abc" and returns 3.
        if (index >= 0 && index < GetLength() && count > 0)
            m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
        return GetLength();
    }

    // printf-style formatting (see Platform::FormatString for the directives).
    template <typename... Args>
    void Format(const CharT* format, const Args&... args)
    {
        // Format replaces the whole text, while AppendFormat adds to it.
        m_str = Platform::FormatString<CharT>(format, args...);
    }
    template <typename... Args>
    void AppendFormat(const CharT* format, const Args&... args)
    {
        m_str += Platform::FormatString<CharT>(format, args...);
    }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_str + b.m_str); }
    // A null C string on either side joins as empty text.
    friend CStringT operator+(const CStringT& a, const CharT* b) { return CStringT(a.m_str + (b ? b : Empty0())); }
    friend CStringT operator+(const CharT* a, const CStringT& b) { return CStringT((a ? a : Empty0()) + b.m_str); }
    friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a.m_str + b); }
    friend CStringT operator+(CharT a, const CStringT& b) { return CStringT(a + b.m_str); }

    // Equality compares units exactly, so case matters; CompareNoCase is the case-blind form.
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CStringT& a, const CharT* b) { return a.m_str == (b ? b : Empty0()); }
    friend bool operator==(const CharT* a, const CStringT& b) { return b == a; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, const CharT* b) { return !(a == b); }
    friend bool operator!=(const CharT* a, const CStringT& b) { return !(b == a); }
    // std::basic_string's ordering compares char as unsigned char, so the relational operators
    // agree with Compare.
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return b.m_str < a.m_str; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return !(b.m_str < a.m_str); }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return !(a.m_str < b.m_str); }

private:
    // A static zero unit, so every null argument has a valid empty C string to stand in for it for
    // the whole run.
    static const CharT* Empty0()
    {
        static const CharT zero = 0;
        return &zero;
    }
    static const OtherChar* OtherEmpty0()
    {
        static const OtherChar zero = 0;
        return &zero;
    }
    static StdString Convert(std::basic_string_view<OtherChar> s)
    {
        // Chosen at compile time: ToNarrow for CStringA, ToWide for CStringW.
        if constexpr (std::is_same_v<CharT, char>)
            return Platform::ToNarrow(s);
        else
            return Platform::ToWide(s);
    }
    // npos becomes -1, as every search function promises.
    static int ToIndex(size_t pos) { return pos == StdString::npos ? -1 : static_cast<int>(pos); }

    StdString m_str;
};

using CStringA = CStringT<char>;
using CStringW = CStringT<char16_t>;

template <typename CharT>
struct std::hash<CStringT<CharT>> {
    // Hashing the same std::basic_string that operator== compares means equal strings always hash
    // equal, so CStringT works as an unordered container key.
    size_t operator()(const CStringT<CharT>& s) const noexcept { return std::hash<std::basic_string<CharT>>()(s.str()); }
};

namespace Platform {
// Lets the formatter take the string classes as arguments.
template <typename CharT>
struct FormatArgTraits<CStringT<CharT>> {
    // The formatter receives a view of the text rather than the CStringT itself.
    static FormatArg Make(const CStringT<CharT>& s) { return FormatArg(s.view()); }
};
}  // namespace Platform
