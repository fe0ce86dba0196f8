/*
 * Checks how CStrVector splits text into tokens at any character of a separator set, trims them
 * and skips blank tokens, and how Join puts the tokens back together. Also checks CAddressVector,
 * which splits at four separators, and how KvEmailAddress trims itself, decides validity and takes
 * out the domain.
 */
#include <gtest/gtest.h>

#include "rules/CAddressVector.h"
#include "rules/CStrVectorT.h"
#include "rules/KvEmailAddress.h"

namespace {

// Copies the tokens into a plain vector so that EXPECT_EQ can compare them and print both sides.
std::vector<CStringA> Strings(const CStrVector& v) { return std::vector<CStringA>(v.begin(), v.end()); }

struct SplitCase {
    const char* text;
    const char* separators;
    bool trim;
    std::vector<CStringA> tokens;
};

// Names the case by its text in test listings.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitText : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitText, GivesTheTokens)
{
    const SplitCase& c = GetParam();
    // Each character of separators is a separator on its own, so ";,\n\r" splits at any of the
    // four characters.
    EXPECT_EQ(Strings(CStrVector(c.text, c.separators, c.trim)), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitText,
    testing::Values(SplitCase{"", ";", true, {}},
                    SplitCase{"a@x.com; b@y.com,,c@z.com", ";,\n\r", true, {"a@x.com", "b@y.com", "c@z.com"}},
                    // A token of blanks only is skipped; the tokens after it are kept.
                    SplitCase{"a; ;b", ";", true, {"a", "b"}},
                    SplitCase{";;a;;", ";", true, {"a"}},
                    SplitCase{" a ; b ", ";", false, {" a ", " b "}},
                    SplitCase{"a\r\nb", ";,\n\r", true, {"a", "b"}}));

TEST(StrVector, DefaultsAndJoin)
{
    CStrVector v;
    EXPECT_TRUE(v.GetTrim());
    EXPECT_EQ(v.GetSeparators(), ";");
    v.SplitText("a;b");
    // Join with no argument uses the separator string as the glue, so "a" and "b" join to "a;b".
    EXPECT_EQ(v.Join(), "a;b");
    EXPECT_EQ(v.Join(", "), "a, b");

    // Empty strings add nothing, also in first place.
    v.insert(v.begin(), CStringA());
    v.push_back(CStringA());
    v.push_back("c");
    EXPECT_EQ(v.Join(), "a;b;c");

    // An empty separator set leaves the whole text as one token. Joining then puts nothing between
    // tokens: "a b" plus "c" gives "a bc".
    CStrVector none(CStringA("a b"), CStringA(""), true);
    EXPECT_EQ(Strings(none), std::vector<CStringA>{"a b"});
    none.push_back("c");
    EXPECT_EQ(none.Join(), "a bc");
}

TEST(StrVector, AddressVectorSplitsAtItsFourSeparators)
{
    // The blanks after "\r\n" and around the comma are trimmed, and the wildcard "*" passes
    // through unchanged.
    const CAddressVector v("x@a.com;\r\n y@b.com , *@c.com");
    EXPECT_EQ(Strings(v), (std::vector<CStringA>{"x@a.com", "y@b.com", "*@c.com"}));
}

TEST(EmailAddress, IsValid)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // A valid address has exactly one "@", a dot inside the domain with at least one character on
    // each side, and none of space, "+", apostrophe or "*".
    const Case cases[] = {
        {"john@corp.com", true},
        {"  john@corp.com  ", true},  // trimmed
        {"j@c.o", true},  // the shortest form: one character on each side of the dot
        {"j@.co", false},
        {"", false},
        {"@corp.com", false},
        {"john@.com", false},
        {"john@corp.", false},
        {"john@@corp.com", false},
        {"jo@hn@corp.com", false},
        {"john@corp", false},
        {"jo.hn@corp", false},
        {"jo hn@corp.com", false},
        {"john+x@corp.com", false},
        {"o'neil@corp.com", false},
        {"john*@corp.com", false},
        {"corp.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvEmailAddress(c.text).IsValid(), c.valid) << c.text;
}

TEST(EmailAddress, DomainAndTrim)
{
    KvEmailAddress address(" a@b.com\t");
    // The constructor trims the tab as well as the space.
    EXPECT_EQ(static_cast<const CStringA&>(address), "a@b.com");
    EXPECT_EQ(address.GetDomain(), "b.com");
    address = "nodomain ";
    // With no "@" the domain is empty.
    EXPECT_EQ(address.GetDomain(), "");
    address = "a@b@c";
    // The domain is everything after the first "@", so a second "@" stays in it.
    EXPECT_EQ(address.GetDomain(), "b@c");
}

}  // namespace
