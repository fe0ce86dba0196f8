/*
 * Tests the filter parser and evaluator against one fixed user entry. Matches parses a filter,
 * fails the test on a parse error, and evaluates the result against User(). The case table fixes
 * how each attribute is matched: case-insensitive strings, numeric order, a binary value compared
 * byte for byte, names compared in DN form, and escaped special characters. Further tests check
 * that EscapeFilterValue output always parses as a single literal value, and that malformed
 * filters are refused with a message.
 */
#include <gtest/gtest.h>

#include "platform/adsi/FilterEvaluator.h"
#include "platform/adsi/LdapFilter.h"

namespace Adsi {
namespace {

// The explicit length of 28 keeps the embedded NUL bytes, which a plain C string would cut off.
const std::string kSid("\x01\x05\0\0\0\0\0\x05\x15\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0\x51\x04\0\0", 28);

// Each call builds a fresh entry, so no case can affect another.
DirectoryEntry User()
{
    return DirectoryEntry{
        "CN=John Smith,OU=Sales,DC=corp,DC=example",
        {
            {"objectClass", {"top", "person", "organizationalPerson", "user"}},
            {"objectCategory", {"CN=Person,CN=Schema,CN=Configuration,DC=corp,DC=example"}},
            {"cn", {"John Smith"}},
            {"mail", {"john.smith@corp.example"}},
            {"proxyAddresses", {"SMTP:john.smith@corp.example", "smtp:js@corp.example", "X400:c=PL;a= ;"}},
            {"primaryGroupID", {"513"}},
            {"objectSid", {kSid}},
            {"memberOf", {"CN=Sales Team,OU=Groups,DC=corp,DC=example"}},
            {"description", {"(parens) and * star"}},
        }};
}

bool Matches(const std::string& text)
{
    std::string error;
    const auto filter = ParseLdapFilter(text, error);
    EXPECT_TRUE(filter) << text << ": " << error;
    // A parse failure also returns false, so a case expecting true reports both the parse error
    // and the mismatch.
    return filter && MatchesFilter(*filter, User());
}

TEST(LdapFilterTest, EvaluatesByAttributeSyntax)
{
    struct Case {
        std::string filter;
        bool match;
    };
    const Case cases[] = {
        // The sender lookup, with and without the outer parentheses.
        {"(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:john.smith@corp.example)"
         "(mail=john.smith@corp.example)))",
         true},
        {"mail=JOHN.SMITH@CORP.EXAMPLE", true},
        {"(proxyAddresses=smtp:JS@corp.example)", true},
        {"(mail=*)", true},
        {"(pager=*)", false},
        {"(mail=john*@*example)", true},
        {"(mail=*smith*corp*)", true},
        {"(mail=*corp*smith*)", false},
        {"(mail=john.smith@corp.example*example)", false},
        {"(primaryGroupID=513)", true},
        {"(primaryGroupID>=600)", false},
        {"(primaryGroupID<=513)", true},
        {"(primaryGroupID=abc)", false},
        {"(!(primaryGroupID=abc))", false},  // undecidable stays undecided under NOT
        {"(!(pager=x))", true},
        {"(objectSid=" + EscapeFilterBytes(kSid) + ")", true},
        {"(objectSid=" + EscapeFilterBytes(kSid.substr(0, 27) + "\x52") + ")", false},
        {"(memberOf=cn=sales team, ou=GROUPS,dc=corp,dc=example)", true},
        {"(objectCategory=CN=Person,CN=Schema,CN=Configuration,DC=corp,DC=example)", true},
        {"(distinguishedName=cn=john smith,ou=sales,dc=corp,dc=example)", true},
        {"(description=\\28parens\\29 and \\2a star)", true},
        {"(description=*\\2a*)", true},
        {"(mail=\\2a)", false},
        {"(|(cn=nobody)(!(cn=John Smith)))", false},
        {"(&)", true},
        {"(|)", false},
        {"(cn:caseExactMatch:=John Smith)", false},
    };
    // On a mismatch the filter text is printed with the result.
    for (const Case& c : cases)
        EXPECT_EQ(Matches(c.filter), c.match) << c.filter;
}

TEST(LdapFilterTest, EscapedValuesCannotChangeTheStructure)
{
    // The length 11 keeps the NUL byte. Star, both parentheses, backslash and NUL each become a
    // backslash and two hex digits; plain text is left as it is.
    EXPECT_EQ(EscapeFilterValue(std::string("a*b(c)d\\e\0f", 11)), "a\\2ab\\28c\\29d\\5ce\\00f");
    EXPECT_EQ(EscapeFilterValue("jan.kowalski@firma.pl"), "jan.kowalski@firma.pl");

    // For each value, the built filter must still parse as an OR of exactly two children, and the
    // second child must be an equality whose unescaped value equals the input, so the input adds
    // no filter structure.
    for (const std::string hostile : {"*", "x)(objectClass=*", "*)(|(mail=*", "\\", "a)(mail=*))(|(cn=*"}) {
        const std::string text = "(|(proxyAddresses=SMTP:" + EscapeFilterValue(hostile) + ")(mail=" +
                                 EscapeFilterValue(hostile) + "))";
        std::string error;
        const auto filter = ParseLdapFilter(text, error);
        ASSERT_TRUE(filter) << text << ": " << error;
        ASSERT_EQ(filter->children.size(), 2u);
        EXPECT_EQ(filter->children[1].kind, LdapFilter::Kind::Equality);
        EXPECT_EQ(filter->children[1].value, hostile);
        // None of these values matches the user; an escaped "*" is a literal asterisk, not a
        // presence test.
        EXPECT_FALSE(MatchesFilter(*filter, User())) << hostile;
    }
}

TEST(LdapFilterTest, RefusesBrokenFilters)
{
    // 200 nested NOTs around one term must be refused, so the parser limits nesting depth.
    std::string nested;
    for (int i = 0; i < 200; ++i)
        nested += "(!";
    nested += "(cn=a)";
    for (int i = 0; i < 200; ++i)
        nested += ")";
    // Covers unbalanced parentheses, bad hex escapes, doubled outer parentheses, a missing
    // attribute, an unknown operator, two stars in a row, a substring under >=, a doubled :dn and
    // a space in an attribute name.
    for (const std::string text : {"", "(", "(cn=a", "(cn=a))", "(cn=\\2)", "(cn=\\zz)", "(cn=a(b)", "(&(cn=a)",
                                   "((cn=a))", "(=a)", "(cn~a)", "(cn=a**b)", "(cn>=a*)", "(:=x)", "(cn:dn:dn:=x)",
                                   "(c n=a)", nested.c_str()}) {
        std::string error;
        EXPECT_FALSE(ParseLdapFilter(text, error)) << text;
        // Every refusal must also leave a reason in error.
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace Adsi
