#include "processor/FindEndOfReply.h"

#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "base/UnitSearch.h"
#include "processor/ReplyPatternSet.h"

namespace {

// What one search may read: every character the expression library looks at
// counts, so a body the patterns cannot search in linear time gives up in
// time proportional to its length instead of stalling the message.
constexpr std::ptrdiff_t kReadsPerUnit = 256;
constexpr std::ptrdiff_t kReadsAtLeast = 1 << 20;

struct ReadBudget {
    std::ptrdiff_t left;
};

struct BudgetSpent {};

// The UTF-16 units of a body as the wide expressions read them, one by one
// and in place (no copy into a 32-bit string), so positions are UTF-16
// indices; each unit read is taken from the search's budget.
class BudgetedUnits {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = wchar_t;

    BudgetedUnits() = default;
    BudgetedUnits(const char16_t* position, ReadBudget* budget) : m_position(position), m_budget(budget) {}

    wchar_t operator*() const
    {
        if (--m_budget->left < 0)
            throw BudgetSpent();
        return static_cast<wchar_t>(*m_position);
    }
    wchar_t operator[](difference_type n) const { return *(*this + n); }

    BudgetedUnits& operator++()
    {
        ++m_position;
        return *this;
    }
    BudgetedUnits operator++(int)
    {
        BudgetedUnits old = *this;
        ++m_position;
        return old;
    }
    BudgetedUnits& operator--()
    {
        --m_position;
        return *this;
    }
    BudgetedUnits operator--(int)
    {
        BudgetedUnits old = *this;
        --m_position;
        return old;
    }
    BudgetedUnits& operator+=(difference_type n)
    {
        m_position += n;
        return *this;
    }
    BudgetedUnits& operator-=(difference_type n)
    {
        m_position -= n;
        return *this;
    }
    // A random-access iterator has every operator, used by the search or not
    // (clang flags those a translation unit does not call).
    friend BudgetedUnits operator+(BudgetedUnits i, difference_type n) { return i += n; }
    [[maybe_unused]] friend BudgetedUnits operator+(difference_type n, BudgetedUnits i) { return i += n; }
    [[maybe_unused]] friend BudgetedUnits operator-(BudgetedUnits i, difference_type n) { return i -= n; }
    friend difference_type operator-(const BudgetedUnits& a, const BudgetedUnits& b)
    {
        return a.m_position - b.m_position;
    }
    friend bool operator==(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position == b.m_position; }
    friend bool operator!=(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position != b.m_position; }
    [[maybe_unused]] friend bool operator<(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position < b.m_position; }
    [[maybe_unused]] friend bool operator>(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position > b.m_position; }
    [[maybe_unused]] friend bool operator<=(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position <= b.m_position; }
    [[maybe_unused]] friend bool operator>=(const BudgetedUnits& a, const BudgetedUnits& b) { return a.m_position >= b.m_position; }

private:
    const char16_t* m_position = nullptr;
    ReadBudget* m_budget = nullptr;
};

// The compiled pattern sets by their text, for the life of the process: the
// three pattern texts hardly ever change, so a body pays for its search only.
// A changed pattern file adds an entry; past a handful the cache starts over.
std::shared_ptr<const ReplyPatternSet> Compiled(const CStringW& patterns)
{
    static std::mutex lock;
    static std::map<std::u16string, std::shared_ptr<const ReplyPatternSet>> cache;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = cache.find(patterns.str());
        if (found != cache.end())
            return found->second;
    }
    auto compiled = std::make_shared<const ReplyPatternSet>(patterns.str());
    std::lock_guard<std::mutex> guard(lock);
    if (cache.size() >= 16)
        cache.clear();
    cache.emplace(patterns.str(), compiled);
    return compiled;
}

}  // namespace

int FindEndOfReply(const char16_t* text, CStringW patterns)
{
    return FindEndOfReply(std::u16string_view(text, Platform::StrLen(text)), std::move(patterns));
}

int FindEndOfReply(std::u16string_view text, CStringW patterns)
{
    static constexpr char16_t kZero[] = {u'\0'};
    text = text.substr(0, UnitSearch::FirstOf(text, 0, kZero));
    if (text.empty())
        return -1;
    patterns.Remove(u'\r');
    patterns.TrimRight(u'\n');
    if (patterns.IsEmpty())
        throw Error::KvExceptionText("Reply markers regex data is empty.");
    return Compiled(patterns)->FindFirst(text.data(), text.size());
}

template <class Traits>
int FindFirstMatch(const boost::basic_regex<wchar_t, Traits>& expression, const char16_t* text, unsigned start)
{
    return FindFirstMatch(expression, text, text ? std::char_traits<char16_t>::length(text) : 0, start);
}

template <class Traits>
int FindFirstMatch(const boost::basic_regex<wchar_t, Traits>& expression, const char16_t* text, size_t length,
                   unsigned start)
{
    if (start >= length)
        return -1;
    ReadBudget budget{static_cast<std::ptrdiff_t>(length - start) * kReadsPerUnit + kReadsAtLeast};
    const BudgetedUnits first(text + start, &budget);
    const BudgetedUnits last(text + length, &budget);
    boost::match_results<BudgetedUnits> match;
    try {
        if (!boost::regex_search(first, last, match, expression))
            return -1;
    } catch (const BudgetSpent&) {
        // Handled like a bad pattern: the footer goes where no marker puts it.
        throw Error::KvExceptionText(StrFormat(
            "Failed to search regex data. The reply markers cannot be searched in a body of %u characters in time.",
            static_cast<unsigned>(length)));
    } catch (const boost::regex_error& e) {
        // A pathological pattern against a long body, as above.
        throw Error::KvExceptionText(
            StrFormat("Failed to search regex data. %s (%d).", e.what(), static_cast<int>(e.code())));
    } catch (const std::exception& e) {
        throw Error::KvExceptionText(StrFormat("Failed to search regex data. %s", e.what()));
    }
    if (match[0].first == match[0].second)
        return -1;
    return static_cast<int>(start + (match[0].first - first));
}

template int FindFirstMatch(const boost::wregex&, const char16_t*, unsigned);
template int FindFirstMatch(const CachedWideRegex&, const char16_t*, size_t, unsigned);
