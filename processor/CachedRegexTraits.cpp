#include "processor/CachedRegexTraits.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The entries of one locale, filled as characters are first asked about.
// Searches on several threads share them: an entry is one atomic word, and
// two threads filling it write the same value.
class CachedRegexTraits::Answers {
public:
    // Zeroed pages from the system: nothing is touched before it is asked.
    Answers() : entries(static_cast<std::uint64_t*>(std::calloc(kUnits, sizeof(std::uint64_t))))
    {
        if (!entries)
            throw std::bad_alloc();
    }
    ~Answers() { std::free(entries); }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    std::uint64_t* const entries;
};

CachedRegexTraits::CachedRegexTraits() : m_answers(std::make_shared<Answers>()), m_entries(m_answers->entries) {}

CachedRegexTraits::locale_type CachedRegexTraits::imbue(locale_type locale)
{
    locale_type previous = Standard::imbue(locale);
    m_answers = std::make_shared<Answers>();
    m_entries = m_answers->entries;
    return previous;
}

std::uint64_t CachedRegexTraits::Fill(wchar_t c) const
{
    const wchar_t lower = Standard::translate_nocase(c);
    if (lower < 0 || static_cast<std::uint64_t>(lower) > kLowerMask)
        return 0;
    // The standard answer for a set of classes is whether the character
    // belongs to any one of them, so the classes are asked one bit at a time.
    std::uint32_t classes = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const char_class_type one = char_class_type(1) << bit;
        if (Standard::isctype(c, one))
            classes |= one;
    }
    const std::uint64_t entry = kKnown | (static_cast<std::uint64_t>(lower) << 32) | classes;
    // Searches on several threads share the table: an entry is one atomic
    // word, and two threads filling it write the same value.
    std::atomic_ref<std::uint64_t>(m_entries[static_cast<size_t>(c)]).store(entry, std::memory_order_relaxed);
    return entry;
}
