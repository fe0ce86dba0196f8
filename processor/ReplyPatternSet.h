// One reply-pattern text, compiled, with what each of its alternatives needs
// to match: a body is first read once for those literals, and only the
// alternatives it can match are searched for. The first match is the one the
// whole expression finds (an alternative that matches nowhere cannot change
// where, or with which alternative, the first match begins).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "processor/CachedRegexTraits.h"

class ReplyPatternSet {
public:
    // Compiles `patterns` (Perl syntax, ignoring case, one alternative per
    // line). Raises Error::KvExceptionText when it does not compile.
    explicit ReplyPatternSet(const std::u16string& patterns);
    ~ReplyPatternSet();
    ReplyPatternSet(const ReplyPatternSet&) = delete;
    ReplyPatternSet& operator=(const ReplyPatternSet&) = delete;

    // Index of the first match in the `length` units of `text`, -1 when there
    // is none or it is empty; a search that gives up raises as FindFirstMatch.
    int FindFirst(const char16_t* text, size_t length) const;

private:
    struct Alternative {
        std::u16string text;
        std::vector<std::vector<uint16_t>> required;  // each: indices into m_literals, one must occur
    };

    struct Scan;

    // Which alternatives (bit i: alternative i) `text` holds the literals of.
    uint64_t Possible(const char16_t* text, size_t length) const;
    // The same, by the literals found (by index).
    uint64_t PossibleWith(const std::vector<char>& found) const;
    // Marks the literals under sieve bit `key` whose sieve units stand at
    // `at`; true when one was new.
    bool Mark(Scan& scan, uint32_t key, size_t at) const;
    // Brings the scan's low pairs in line with its sieve once bit `key` of
    // the sieve was cleared.
    void ClearLowPairs(Scan& scan, uint32_t key) const;
    // Units compared as the expressions compare them, cut to 16 bits: two
    // units that fold alike still compare equal.
    char16_t Fold(char16_t unit) const;
    std::shared_ptr<const CachedWideRegex> Compiled(uint64_t alternatives) const;

    std::shared_ptr<const CachedWideRegex> m_whole;
    // Empty when the text's alternatives could not be read (or are too
    // many): the whole expression is searched.
    std::vector<Alternative> m_alternatives;
    std::vector<std::u16string> m_literals;  // folded as the expression folds
    // Each literal under its sieve bit (see the constructor), sorted by the
    // bit, and the bits set.
    struct Start {
        uint32_t key;
        uint16_t literal;
        uint16_t offset;  // of the sieve's units in the literal
        auto operator<=>(const Start& other) const { return key <=> other.key; }
        bool operator==(const Start& other) const { return key == other.key; }
    };
    std::vector<Start> m_starts;
    std::vector<uint64_t> m_sieves;
    std::array<char16_t, 0x100> m_lowUnits{};  // Latin-1 folded, looked up without a call
    // Bit (unit before << 8 | unit), both below 0x100: set where the unit
    // may start a literal (see the constructor).
    std::vector<uint64_t> m_lowPairs;
    // The units below 0x100 by the low byte of their folded form.
    std::array<std::vector<uint8_t>, 0x100> m_rawsByLowByte;
    CachedRegexTraits m_folding;

    mutable std::mutex m_lock;
    mutable std::map<uint64_t, std::shared_ptr<const CachedWideRegex>> m_subsets;
};
