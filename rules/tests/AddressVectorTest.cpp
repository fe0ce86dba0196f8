/*
 * Tests how CAddressVector turns star patterns into anchored regular expressions and matches
 * addresses against them, and how a list matches when any of its entries does. A table of pattern
 * and address cases runs through one parameterized test, while the other tests check the regex
 * text, the collapsing of star runs, and the error raised for a pattern that does not compile. The
 * list's two archive forms are built with ArchiveBytes and compared against what Save writes and
 * Load keeps, including images cut short.
 */
#include <gtest/gtest.h>

#include "base/KvException.h"
#include "rules/CAddressVector.h"
#include "rules/tests/support/ArchiveBytes.h"

using TestSupport::ArchiveBytes;

namespace {

// One row of the table: a pattern, an address given as narrow bytes, and the result Match must
// give.
struct PatternCase {
    const char* pattern;
    const char* address;  // ANSI bytes
    bool matches;
};

// Names the case by its pattern and address in test listings.
void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << c.pattern << " ~ ";
    // Bytes from 0x80 up print as hex escapes so the listing stays plain ASCII, and lower bytes
    // pass through as they are; for example the byte 0xA0 prints as "\xa0".
    for (const char* p = c.address; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80)
            *os << *p;
        else
            *os << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
    }
}

class AddressPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(AddressPattern, Matches)
{
    const PatternCase& c = GetParam();
    // A one-entry vector. The address is widened from narrow bytes to the wide string Match takes.
    CAddressVector patterns;
    patterns.push_back(c.pattern);
    EXPECT_EQ(patterns.Match(CStringW(CStringA(c.address))), c.matches) << c.pattern << " / " << c.address;
}

// Matching ignores case and is anchored at both ends, which is why "corp.com.evil.org" and
// "corp.comx" fail. "*@corp.com" rejects "sub.corp.com" because '@' must come right before
// "corp.com". A lone "*" still rejects an empty address, a space and a byte above 0x7E. An empty
// pattern matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressPattern,
    testing::Values(PatternCase{"*@corp.com", "John.Smith@CORP.COM", true},
                    PatternCase{"*@corp.com", "john@corp.com.evil.org", false},
                    PatternCase{"*@corp.com", "john@corp.comx", false},
                    PatternCase{"*@corp.com", "john@sub.corp.com", false},
                    PatternCase{"*@*corp.com", "john@sub.corp.com", true},
                    PatternCase{"*", "a@b.c", true},
                    PatternCase{"*", "", false},
                    PatternCase{"*", "a b@c.d", false},
                    PatternCase{"*", "caf\xe9@x.com", false},  // a character above 0x7E
                    PatternCase{"john.doe@x.com", "john.doe@x.com", true},
                    PatternCase{"john.doe@x.com", "johnXdoe@x.com", false},
                    // Other characters keep their regular-expression meaning.
                    PatternCase{"a+b@x.com", "ab@x.com", true},
                    PatternCase{"a+b@x.com", "aab@x.com", true},
                    PatternCase{"a+b@x.com", "a+b@x.com", false},
                    PatternCase{"", "a@x.com", false}));

TEST(AddressVector, ListMatchesWhenAnyPatternDoes)
{
    const CAddressVector patterns("*@a.com; boss@b.com");
    EXPECT_TRUE(patterns.Match(u"x@a.com"));
    EXPECT_TRUE(patterns.Match(u"BOSS@b.com"));
    EXPECT_FALSE(patterns.Match(u"x@b.com"));
    EXPECT_FALSE(CAddressVector().Match(u"x@a.com"));

    CStrVector addresses;
    addresses.SplitText("x@b.com;y@a.com");
    EXPECT_TRUE(patterns.MatchAny(addresses));
    EXPECT_FALSE(patterns.MatchAny(CStrVector()));
}

TEST(AddressVector, RegexTranslation)
{
    // "*" becomes a lazy class of the printable, non-space ASCII range 0x21–0x7E, '.' is escaped,
    // and ^...$ anchor the whole address.
    EXPECT_EQ(CAddressVector::ToRegex(u"*@a.com"), CStringW(u"^[\\x21-\\x7e]*?@a\\.com$"));
}

TEST(AddressVector, CollapseWildcardsLeavesOneStarOfEachRun)
{
    // Only runs of stars shrink, and the whole text is handled, separators included:
    // "***@example.com;a**b" becomes "*@example.com;a*b".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"***@example.com;a**b", "*@example.com;a*b"},
        {"*a*", "*a*"},
        {"\xB3**\xBF*", "\xB3*\xBF*"},  // ANSI letters beside the stars stay
    };
    for (const auto& [text, collapsed] : cases)
        EXPECT_EQ(CollapseWildcards(text), CStringA(collapsed)) << text;
}

TEST(AddressVector, InvalidPatternIsAnError)
{
    // An unclosed group, an unclosed bracket and an inverted repeat range. The error appears at
    // Match, not at push_back, as a KvExceptionText whose text holds "Invalid address pattern".
    for (const char* bad : {"(abc@x.com", "[x@y.com", "a{2,1}"}) {
        CAddressVector patterns;
        patterns.push_back(bad);
        try {
            patterns.Match(u"abc@x.com");
            ADD_FAILURE() << bad;
        } catch (const Error::KvExceptionText& e) {
            EXPECT_NE(e.GetErrorText().Find("Invalid address pattern"), -1) << e.GetErrorText().GetString();
        }
    }
}

TEST(AddressVector, SavesVersionTwoList)
{
    KvMemoryArchive archive;
    CAddressVector("a@b.com;*.org").Save(archive);
    // Layout: version 2, the entry count, then each entry as a string.
    EXPECT_EQ(TestSupport::BytesOf(archive), ArchiveBytes().Int(2).Int(2).Str("a@b.com").Str("*.org").Bytes());
}

TEST(AddressVector, LoadsBothListForms)
{
    KvMemoryArchive archive;
    // Entries of version 2 load as written; the empty entry is kept.
    TestSupport::FillArchive(archive, ArchiveBytes().Int(2).Int(2).Str("corp.com").Str("").Bytes());
    CAddressVector current;
    current.Load(archive);
    EXPECT_EQ(std::vector<CStringA>(current.begin(), current.end()), (std::vector<CStringA>{"corp.com", ""}));
    EXPECT_FALSE(archive.IsFailed());

    // The older form: a bare domain (and an empty entry) becomes a star pattern.
    TestSupport::FillArchive(
        archive,
        ArchiveBytes().Int(1).Int(4).Str(" corp.com").Str("john@corp.com").Str("*.org").Str("").Bytes());
    CAddressVector old;
    old.Load(archive);
    // Per these values, " corp.com" gets a star in front, "*.org" keeps a single star, "" becomes
    // "*", and an entry holding '@' is left as it is.
    EXPECT_EQ(std::vector<CStringA>(old.begin(), old.end()),
              (std::vector<CStringA>{"* corp.com", "john@corp.com", "*.org", "*"}));
}

TEST(AddressVector, DamagedListStopsAtTheEndOfTheData)
{
    // Two billion promised, one present: no "*" entries for the missing ones.
    KvMemoryArchive archive;
    // Only one string follows, so the load stops at the end of the data and does not add entries
    // for the missing count.
    TestSupport::FillArchive(archive, ArchiveBytes().Int(1).Int(0x7fffffff).Str("corp.com").Bytes());
    CAddressVector old;
    old.Load(archive);
    EXPECT_EQ(std::vector<CStringA>(old.begin(), old.end()), std::vector<CStringA>{"*corp.com"});

    // A length reaching past the data marks the image damaged.
    ArchiveBytes cut = ArchiveBytes().Int(2).Int(2).Str("a@b.com");
    // The second entry is cut short. The load keeps only the whole first entry and sets the
    // archive's failed flag.
    cut.Raw({1, 50, 0, 0, 0, 'x'});
    TestSupport::FillArchive(archive, cut.Bytes());
    CAddressVector current;
    current.Load(archive);
    EXPECT_EQ(current.size(), 1u);
    EXPECT_TRUE(archive.IsFailed());
}

}  // namespace
