#include "processor/ReplyPatternSet.h"

#include <algorithm>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "processor/FindEndOfReply.h"
#include "processor/RequiredLiterals.h"
#include "processor/WideText.h"

namespace {

constexpr auto kFlags = boost::regex::perl | boost::regex::icase | boost::regex::newline_alt;
// Alternatives are tracked as bits of one word; a text of more is searched
// whole.
constexpr size_t kMostAlternatives = 64;
constexpr size_t kUnits = 0x10000;
// Compiled sets of alternatives kept; past this the cache starts over.
constexpr size_t kMostSubsets = 64;

std::shared_ptr<const CachedWideRegex> Compile(const std::wstring& text, const std::locale* locale)
{
    try {
        auto expression = std::make_shared<CachedWideRegex>();
        if (locale)
            expression->imbue(*locale);
        expression->assign(text, kFlags);
        return expression;
    } catch (const boost::regex_error& e) {
        throw Error::KvExceptionText(
            StrFormat("Failed to parse regex data. %s (%d).", e.what(), static_cast<int>(e.code())));
    }
}

bool IsSet(const std::vector<uint64_t>& bits, uint32_t bit)
{
    return (bits[bit / 64] >> (bit % 64)) & 1;
}

void Set(std::vector<uint64_t>& bits, uint32_t bit)
{
    bits[bit / 64] |= uint64_t(1) << (bit % 64);
}

// Two units into a number below kUnits.
uint32_t PairHash(uint32_t pair)
{
    return (pair * 2654435761u) >> 16;
}

uint64_t AllOf(size_t count)
{
    return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}

}  // namespace

ReplyPatternSet::ReplyPatternSet(const std::u16string& patterns)
    : m_whole(Compile(WideText::ToRegexText(patterns.c_str()), nullptr))
{
    m_folding.imbue(m_whole->getloc());
    const auto alternatives = RequiredLiterals::Read(patterns);
    if (!alternatives || alternatives->size() > kMostAlternatives)
        return;
    for (const RequiredLiterals::Alternative& read : *alternatives) {
        Alternative alternative{std::u16string(read.text), {}};
        for (const RequiredLiterals::AnyOf& any : read.required) {
            std::vector<uint16_t> indices;
            for (const std::u16string& literal : any) {
                std::u16string folded;
                for (const char16_t unit : literal)
                    folded.push_back(static_cast<char16_t>(m_folding.translate_nocase(static_cast<wchar_t>(unit))));
                auto found = std::find(m_literals.begin(), m_literals.end(), folded);
                if (found == m_literals.end())
                    found = m_literals.insert(m_literals.end(), folded);
                indices.push_back(static_cast<uint16_t>(found - m_literals.begin()));
            }
            alternative.required.push_back(std::move(indices));
        }
        m_alternatives.push_back(std::move(alternative));
    }
    if (m_literals.size() > UINT16_MAX) {
        m_alternatives.clear();
        m_literals.clear();
        return;
    }
    // Units are compared folded and cut to 16 bits: two units that fold
    // alike still compare equal, so nothing the expression matches is missed.
    // A literal of one unit is looked for by that unit, a longer one by its
    // first two (through a hash, then exactly).
    m_singleUnits.assign(kUnits / 64, 0);
    m_pairHashes.assign(kUnits / 64, 0);
    for (size_t i = 0; i < m_literals.size(); ++i) {
        const std::u16string& literal = m_literals[i];
        const auto index = static_cast<uint16_t>(i);
        if (literal.size() == 1) {
            Set(m_singleUnits, literal[0]);
            m_singles.push_back({literal[0], index});
        } else {
            const uint32_t pair = (uint32_t(literal[0]) << 16) | literal[1];
            Set(m_pairHashes, PairHash(pair));
            m_pairs.push_back({pair, index});
        }
    }
    std::sort(m_singles.begin(), m_singles.end());
    std::sort(m_pairs.begin(), m_pairs.end());
}

ReplyPatternSet::~ReplyPatternSet() = default;

int ReplyPatternSet::FindFirst(const char16_t* text, size_t length) const
{
    if (m_alternatives.empty())
        return FindFirstMatch(*m_whole, text, 0);
    const uint64_t possible = Possible(text, length);
    if (possible == 0)
        return -1;
    const bool all = possible == AllOf(m_alternatives.size());
    return FindFirstMatch(all ? *m_whole : *Compiled(possible), text, 0);
}

uint64_t ReplyPatternSet::Possible(const char16_t* text, size_t length) const
{
    std::vector<char> found(m_literals.size(), 0);
    const auto possible = [&] {
        uint64_t bits = 0;
        for (size_t i = 0; i < m_alternatives.size(); ++i) {
            const auto& required = m_alternatives[i].required;
            if (std::all_of(required.begin(), required.end(), [&](const std::vector<uint16_t>& any) {
                    return std::any_of(any.begin(), any.end(), [&](uint16_t literal) { return found[literal] != 0; });
                }))
                bits |= uint64_t(1) << i;
        }
        return bits;
    };
    const uint64_t all = AllOf(m_alternatives.size());
    const auto fold = [this](char16_t unit) {
        return static_cast<char16_t>(m_folding.translate_nocase(static_cast<wchar_t>(unit)));
    };
    // Marks the literals of `key` that start at `at`; true when one was new.
    const auto mark = [&](const std::vector<Start>& starts, uint32_t key, size_t at) {
        bool more = false;
        const auto [begin, end] = std::equal_range(starts.begin(), starts.end(), Start{key, 0});
        for (auto start = begin; start != end; ++start) {
            const std::u16string& literal = m_literals[start->literal];
            if (found[start->literal] || literal.size() > length - at)
                continue;
            size_t matched = 2;
            while (matched < literal.size() && fold(text[at + matched]) == literal[matched])
                ++matched;
            if (matched >= literal.size()) {
                found[start->literal] = 1;
                more = true;
            }
        }
        return more;
    };
    char16_t previous = 0;
    for (size_t at = 0; at < length; ++at) {
        const char16_t unit = fold(text[at]);
        bool more = false;
        if (IsSet(m_singleUnits, unit))
            more = mark(m_singles, unit, at);
        if (at > 0) {
            const uint32_t pair = (uint32_t(previous) << 16) | unit;
            if (IsSet(m_pairHashes, PairHash(pair)))
                more = mark(m_pairs, pair, at - 1) || more;
        }
        previous = unit;
        // Once every alternative may match, the rest of the body changes nothing.
        if (more && possible() == all)
            return all;
    }
    return possible();
}

std::shared_ptr<const CachedWideRegex> ReplyPatternSet::Compiled(uint64_t alternatives) const
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_subsets.find(alternatives);
        if (found != m_subsets.end())
            return found->second;
    }
    // The chosen alternatives in their order, one per line, as the whole
    // text has them.
    std::u16string text;
    bool first = true;
    for (size_t i = 0; i < m_alternatives.size(); ++i) {
        if (!(alternatives & (uint64_t(1) << i)))
            continue;
        if (!first)
            text += u'\n';
        text += m_alternatives[i].text;
        first = false;
    }
    const std::locale locale = m_whole->getloc();
    std::shared_ptr<const CachedWideRegex> expression;
    try {
        expression = Compile(WideText::ToRegexText(text.c_str()), &locale);
    } catch (const Error::KvException&) {
        // Cannot happen for alternatives of a text that compiled; if it
        // does, the whole text gives the same answer.
        return m_whole;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_subsets.size() >= kMostSubsets)
        m_subsets.clear();
    m_subsets.emplace(alternatives, expression);
    return expression;
}
