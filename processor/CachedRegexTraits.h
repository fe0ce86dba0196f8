// The expression library's standard wide-character traits with their answers
// kept per character: a case-insensitive search asks for the lowercase form
// and the character classes of every character it reads, and the locale's
// facet answers each question with a library call. Each character's answers
// are computed once, by those same calls, so matches are exactly the same.
#pragma once

#include <boost/regex.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

class CachedRegexTraits : public boost::cpp_regex_traits<wchar_t> {
public:
    CachedRegexTraits();

    wchar_t translate(wchar_t c) const { return c; }
    wchar_t translate(wchar_t c, bool icase) const { return icase ? translate_nocase(c) : c; }
    wchar_t translate_nocase(wchar_t c) const
    {
        const std::uint64_t entry = Lookup(c);
        return entry ? static_cast<wchar_t>((entry >> 32) & kLowerMask) : Standard::translate_nocase(c);
    }
    bool isctype(wchar_t c, char_class_type classes) const
    {
        const std::uint64_t entry = Lookup(c);
        return entry ? (static_cast<char_class_type>(entry) & classes) != 0 : Standard::isctype(c, classes);
    }
    locale_type imbue(locale_type locale);

private:
    using Standard = boost::cpp_regex_traits<wchar_t>;
    class Answers;

    // One entry per UTF-16 unit: bit 63 says the entry is filled, bits 32 to
    // 62 hold the lowercase form, bits 0 to 31 the classes of the unit.
    static constexpr size_t kUnits = 0x10000;
    static constexpr std::uint64_t kKnown = std::uint64_t(1) << 63;
    static constexpr std::uint64_t kLowerMask = 0x7FFFFFFF;

    // The entry of `c`, filled now if it was not; 0 when `c` has none.
    std::uint64_t Lookup(wchar_t c) const
    {
        if (static_cast<std::uint32_t>(c) >= kUnits)
            return 0;
        const std::uint64_t entry =
            std::atomic_ref<std::uint64_t>(m_entries[static_cast<size_t>(c)]).load(std::memory_order_relaxed);
        return entry ? entry : Fill(c);
    }
    // What the standard traits answer for `c`, computed and kept.
    std::uint64_t Fill(wchar_t c) const;

    std::shared_ptr<Answers> m_answers;
    std::uint64_t* m_entries;  // m_answers' table
};

// Wide expressions over the cached traits.
using CachedWideRegex = boost::basic_regex<wchar_t, CachedRegexTraits>;
