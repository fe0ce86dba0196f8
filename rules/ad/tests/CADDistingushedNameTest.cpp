/*
 * Pins down CADDistingushedName with table-driven gtest cases: how text splits into type and value
 * parts, how an ADsPath scheme and server are stripped, equality and containment, and the
 * canonical, domain and common names derived from the parts. It also fixes the exact archived byte
 * form and its round trip. Each table entry runs under SCOPED_TRACE with its input text, so a
 * failing case is named in the output.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rules/ad/CADDistingushedName.h"

using namespace AD;

namespace {

// One expected split: the input text and its parts in order, each a type and value pair, compared
// whole against GetParts.
struct ParseCase {
    const char* text;
    std::vector<CADNamePart> parts;
};

}  // namespace

TEST(CADDistingushedName, Parse)
{
    // Blanks around types and values are trimmed, an escaped comma stays inside its value, and
    // empty parts vanish. A part with no type before '=' keeps its whole text as the value under
    // an empty type. A leading scheme and server are dropped.
    const std::vector<ParseCase> cases = {
        {" CN = John Smith , OU=Sales ,DC=corp,DC=com",
         {{"CN", "John Smith"}, {"OU", "Sales"}, {"DC", "corp"}, {"DC", "com"}}},
        {"CN=Smith\\, John,DC=corp", {{"CN", "Smith\\, John"}, {"DC", "corp"}}},
        {"CN=a,,DC=b", {{"CN", "a"}, {"DC", "b"}}},
        {"plain,=x", {{"", "plain"}, {"", "=x"}}},
        {"LDAP://server/CN=a,DC=b", {{"CN", "a"}, {"DC", "b"}}},
        {"GC://server.corp.com/CN=a,DC=b", {{"CN", "a"}, {"DC", "b"}}},
        // Without a server, an escaped slash in the name is not a server end.
        {"LDAP://CN=a\\/b,DC=c", {{"CN", "a\\/b"}, {"DC", "c"}}},
        {"LDAP://CN=a/b,DC=c", {{"CN", "a/b"}, {"DC", "c"}}},
        {"LDAP://corp.com/<SID=S-1-5-21-1-2-3-513>", {{"<SID", "S-1-5-21-1-2-3-513>"}}},
        {"", {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.parts, CADDistingushedName(c.text).GetParts());
    }
}

TEST(CADDistingushedName, EqualityAndContainment)
{
    // IsWithin holds when the other name's parts end this one's, compared without case; a name is
    // within itself and within the empty name, while the shorter DC=y is not within the longer
    // user name.
    const CADDistingushedName user("CN=a,OU=x,DC=y");
    EXPECT_TRUE(user.IsWithin(CADDistingushedName("ou=X,DC=Y")));
    EXPECT_TRUE(user.IsWithin(user));
    EXPECT_TRUE(user.IsWithin(CADDistingushedName("")));
    EXPECT_FALSE(user.IsWithin(CADDistingushedName("CN=b,OU=x,DC=y")));
    EXPECT_FALSE(user.IsWithin(CADDistingushedName("OU=z,DC=y")));
    EXPECT_FALSE(CADDistingushedName("DC=y").IsWithin(user));

    // Equality ignores case, blanks around parts and an LDAP server prefix, but every part must be
    // present and equal.
    EXPECT_TRUE(user == CADDistingushedName(" cn = A , ou=X,dc=Y "));
    EXPECT_TRUE(user == CADDistingushedName("LDAP://dc1/CN=a,OU=x,DC=y"));
    EXPECT_FALSE(user == CADDistingushedName("CN=a,OU=x"));
    EXPECT_FALSE(user == CADDistingushedName("CN=a,OU=z,DC=y"));
}

TEST(CADDistingushedName, DerivedNames)
{
    struct Case {
        const char* text;
        const char* canonical;
        const char* domain;
        const char* common;
    };
    // Each case gives the canonical form, domain and common name. 'a/b' gets its slash escaped
    // only in the canonical form. The lone part 'cn=John' yields empty domain and common names.
    const std::vector<Case> cases = {
        {"CN=John,OU=Sales,DC=corp,DC=com", "corp.com/Sales/John", "corp.com", "John"},
        {"CN=a/b,DC=corp", "corp/a\\/b", "corp", "a/b"},
        {"CN=a,OU=b", "b/a", "", "a"},
        {"cn=John", "John", "", ""},
        {"LDAP://srv/CN=John,DC=x", "x/John", "x", "John"},
        {"CN=Smith\\, John,DC=x", "x/Smith\\, John", "x", "Smith\\, John"},
        {"OU=Sales,DC=corp,DC=com", "corp.com/Sales", "corp.com", ""},
        // A dc run ended by another part: the run, then that part.
        {"CN=a,DC=x,OU=b,DC=y", "y/b/x/a", "x.y", "a"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CADDistingushedName name(c.text);
        EXPECT_EQ(CStringA(c.canonical), name.GetCanonicalName());
        EXPECT_EQ(CStringA(c.domain), name.GetDomainName());
        EXPECT_EQ(CStringA(c.common), name.GetCommonName());
    }
}

TEST(CADDistingushedName, StoredFormKeepsTheTextAsGiven)
{
    // Save writes the text exactly as given, leading blank included, and the expected bytes fix
    // that stored form so any change to it fails here.
    const CADDistingushedName name(" CN=a, DC=b");
    KvMemoryArchive archive;
    name.Save(archive);
    const std::vector<BYTE> expected = {4, 0, 0, 0, 1, 0, 0, 0, 1, 11, 0, 0, 0, ' ', 'C', 'N', '=', 'a', ',', ' ',
                                        'D', 'C', '=', 'b'};
    EXPECT_EQ(expected, std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize()));

    archive.Rewind();
    // Loading over a name that already holds text replaces it, and the loaded copy compares equal
    // to the original.
    CADDistingushedName back("CN=old");
    back.Load(archive);
    EXPECT_EQ(name.GetText(), back.GetText());
    EXPECT_TRUE(back == name);

    // A damaged text marker empties the name.
    KvMemoryArchive damaged;
    damaged.WriteInt(1);
    const BYTE bad[] = {7, 1, 0, 0, 0, 'x'};
    damaged.WriteBytes(bad, sizeof(bad));
    damaged.Rewind();
    back.Load(damaged);
    EXPECT_TRUE(back.GetText().IsEmpty());
    EXPECT_TRUE(back.IsEmpty());
}
