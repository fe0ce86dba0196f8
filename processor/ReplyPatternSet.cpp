#include "processor/ReplyPatternSet.h"

#include <algorithm>
#include <string_view>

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

void Clear(std::vector<uint64_t>& bits, uint32_t bit)
{
    bits[bit / 64] &= ~(uint64_t(1) << (bit % 64));
}

// How often a folded unit turns up in mail, roughly: a literal is looked
// for by its rarest pair of units, so that the sieve seldom stops where the
// literal is not.
unsigned Commonness(char16_t unit)
{
    if (unit == u' ')
        return 20;
    if (unit >= 0x80)
        return 1;
    static constexpr std::string_view kByUse[] = {"e", "taoin", "shr\r\n", "dlcumwfgypb<>/\"=.,", "0123456789"};
    static constexpr unsigned kWeight[] = {13, 9, 7, 3, 2};
    for (size_t i = 0; i < std::size(kByUse); ++i) {
        if (kByUse[i].find(static_cast<char>(unit)) != std::string_view::npos)
            return kWeight[i];
    }
    return 1;
}

// Sieve bits: one unit as itself, two units by their low bytes (exact for
// Latin-1 text, a first sieve for the rest) after those.
uint32_t PairKey(char16_t first, char16_t second)
{
    return kUnits + ((uint32_t(first & 0xFF) << 8) | (second & 0xFF));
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
    for (size_t unit = 0; unit < m_lowUnits.size(); ++unit)
        m_lowUnits[unit] = static_cast<char16_t>(m_folding.translate_nocase(static_cast<wchar_t>(unit)));
    // A literal of one unit is looked for by that unit, a longer one by its
    // rarest pair of units; then it is compared whole.
    m_sieves.assign(2 * kUnits / 64, 0);
    for (size_t i = 0; i < m_literals.size(); ++i) {
        const std::u16string& literal = m_literals[i];
        Start start{literal[0], static_cast<uint16_t>(i), 0};
        if (literal.size() > 1) {
            unsigned rarest = ~0u;
            for (size_t k = 0; k + 1 < literal.size() && k <= UINT16_MAX; ++k) {
                const unsigned score = Commonness(literal[k]) * Commonness(literal[k + 1]);
                if (score < rarest) {
                    rarest = score;
                    start.key = PairKey(literal[k], literal[k + 1]);
                    start.offset = static_cast<uint16_t>(k);
                }
            }
        }
        Set(m_sieves, start.key);
        m_starts.push_back(start);
    }
    std::sort(m_starts.begin(), m_starts.end());
    // For a unit below 0x100 after one whose folded form's low byte is
    // known: whether it can start a literal, alone or as a pair (the sieve
    // bits before any is found).
    std::vector<uint64_t> afterLowByte(0x10000 / 64, 0);
    for (uint32_t raw = 0; raw < 0x100; ++raw) {
        const char16_t unit = m_lowUnits[raw];
        m_rawsByLowByte[unit & 0xFF].push_back(static_cast<uint8_t>(raw));
        if (IsSet(m_sieves, unit))
            for (uint32_t before = 0; before < 0x100; ++before)
                Set(afterLowByte, (before << 8) | raw);
    }
    // The pair bits set: few, looked at a word at a time.
    for (uint32_t word = kUnits / 64; word < m_sieves.size(); ++word) {
        for (uint64_t bits = m_sieves[word]; bits != 0; bits &= bits - 1) {
            const uint32_t pair = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits)) - kUnits;
            for (const uint8_t raw : m_rawsByLowByte[pair & 0xFF])
                Set(afterLowByte, (pair & 0xFF00) | raw);
        }
    }
    // The same after the unit before as it stands, below 0x100 too: its row
    // is that of its folded form's low byte.
    constexpr size_t kRowWords = 0x100 / 64;
    m_lowPairs.assign(0x10000 / 64, 0);
    for (size_t before = 0; before < 0x100; ++before) {
        const size_t row = m_lowUnits[before] & 0xFF;
        std::copy_n(afterLowByte.begin() + static_cast<std::ptrdiff_t>(row * kRowWords), kRowWords,
                    m_lowPairs.begin() + static_cast<std::ptrdiff_t>(before * kRowWords));
    }
}

ReplyPatternSet::~ReplyPatternSet() = default;

int ReplyPatternSet::FindFirst(const char16_t* text, size_t length) const
{
    if (m_alternatives.empty())
        return FindFirstMatch(*m_whole, text, length, 0);
    const uint64_t possible = Possible(text, length);
    if (possible == 0)
        return -1;
    const bool all = possible == AllOf(m_alternatives.size());
    return FindFirstMatch(all ? *m_whole : *Compiled(possible), text, length, 0);
}

// One body's reading for literals.
struct ReplyPatternSet::Scan {
    const char16_t* text;
    size_t length;
    std::vector<char> found;       // by literal
    std::vector<uint64_t> sieves;  // the bits of the literals not found yet
    // m_lowPairs for the literals not found yet: a bit is set exactly where
    // the unit or the pair it ends is in `sieves`.
    std::vector<uint64_t> lowPairs;
};

uint64_t ReplyPatternSet::Possible(const char16_t* text, size_t length) const
{
    Scan scan{text, length, std::vector<char>(m_literals.size(), 0), m_sieves, m_lowPairs};
    const uint64_t* const sieves = scan.sieves.data();
    const char16_t* const low = m_lowUnits.data();
    const uint64_t all = AllOf(m_alternatives.size());
    const auto sieved = [sieves](char16_t unit, uint32_t pair) {
        return (((sieves[unit / 64] >> (unit % 64)) | (sieves[pair / 64] >> (pair % 64))) & 1) != 0;
    };
    char16_t previous = 0;  // folded
    size_t at = 0;
    while (at < length) {
        // Most units are below 0x100, after one below 0x100 too, and start
        // no literal not found yet, neither alone nor with the unit before:
        // they are passed in a loop of their own, which keeps what it needs
        // in registers.
        if (at > 0 && text[at - 1] < 0x100) {
            const uint64_t* const lowPairs = scan.lowPairs.data();
            uint32_t before = text[at - 1];
            while (at < length && text[at] < 0x100) {
                const uint32_t raw = text[at];
                const uint32_t key = (before << 8) | raw;
                if ((lowPairs[key / 64] >> (key % 64)) & 1)
                    break;
                before = raw;
                ++at;
            }
            previous = low[before];
        }
        if (at == length)
            break;
        const char16_t raw = text[at];
        const char16_t unit = raw < 0x100 ? low[raw] : Fold(raw);
        const uint32_t pair = PairKey(previous, unit);
        previous = unit;
        if (sieved(unit, pair)) {
            bool more = IsSet(scan.sieves, unit) && Mark(scan, unit, at);
            more = (at > 0 && IsSet(scan.sieves, pair) && Mark(scan, pair, at - 1)) || more;
            // Once every alternative may match, the rest of the body changes nothing.
            if (more && PossibleWith(scan.found) == all)
                return all;
        }
        ++at;
    }
    return PossibleWith(scan.found);
}

uint64_t ReplyPatternSet::PossibleWith(const std::vector<char>& found) const
{
    uint64_t bits = 0;
    for (size_t i = 0; i < m_alternatives.size(); ++i) {
        const auto& required = m_alternatives[i].required;
        if (std::all_of(required.begin(), required.end(), [&](const std::vector<uint16_t>& any) {
                return std::any_of(any.begin(), any.end(), [&](uint16_t literal) { return found[literal] != 0; });
            }))
            bits |= uint64_t(1) << i;
    }
    return bits;
}

bool ReplyPatternSet::Mark(Scan& scan, uint32_t key, size_t at) const
{
    const auto [begin, end] = std::equal_range(m_starts.begin(), m_starts.end(), Start{key, 0, 0});
    bool more = false;
    bool left = false;
    for (auto start = begin; start != end; ++start) {
        if (scan.found[start->literal])
            continue;
        const std::u16string& literal = m_literals[start->literal];
        size_t matched = 0;
        if (start->offset <= at && literal.size() <= scan.length - (at - start->offset)) {
            const char16_t* from = scan.text + (at - start->offset);
            while (matched < literal.size() && Fold(from[matched]) == literal[matched])
                ++matched;
        }
        if (matched == literal.size()) {
            scan.found[start->literal] = 1;
            more = true;
        } else {
            left = true;
        }
    }
    if (!left) {
        Clear(scan.sieves, key);
        ClearLowPairs(scan, key);
    }
    return more;
}

void ReplyPatternSet::ClearLowPairs(Scan& scan, uint32_t key) const
{
    const auto update = [&](uint32_t before, uint8_t raw) {
        const char16_t unit = m_lowUnits[raw];
        if (!IsSet(scan.sieves, unit) && !IsSet(scan.sieves, PairKey(m_lowUnits[before], unit)))
            Clear(scan.lowPairs, (before << 8) | raw);
    };
    if (key < kUnits) {
        // A single unit: the units that fold to it, after any other.
        for (const uint8_t raw : m_rawsByLowByte[key & 0xFF]) {
            if (m_lowUnits[raw] != key)
                continue;
            for (uint32_t before = 0; before < 0x100; ++before)
                update(before, raw);
        }
        return;
    }
    // A pair: the units whose folded forms end in its bytes.
    const uint32_t pair = key - kUnits;
    for (const uint8_t before : m_rawsByLowByte[pair >> 8]) {
        for (const uint8_t raw : m_rawsByLowByte[pair & 0xFF])
            update(before, raw);
    }
}

char16_t ReplyPatternSet::Fold(char16_t unit) const
{
    return static_cast<char16_t>(m_folding.translate_nocase(static_cast<wchar_t>(unit)));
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
