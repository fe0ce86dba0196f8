/*
 * Tests ReadLdif on one text that mixes CRLF and LF line ends, folded lines, base64 values,
 * comments and an add record. It also checks that each kind of damaged or unsupported input is
 * refused with its line number and a reason.
 */
#include <gtest/gtest.h>

#include "platform/adsi/LdifReader.h"

namespace Adsi {
namespace {

TEST(LdifReaderTest, ReadsFoldedBase64AndCommentedRecords)
{
    const std::string text =
        "version: 1\r\n"
        "# a comment that is\r\n"
        "  folded over two lines\r\n"
        "dn: CN=John Smith,OU=Sales,\r\n"
        " DC=corp,DC=example\r\n"
        "objectClass: top\r\n"
        "objectClass: user\r\n"
        "description: a long \r\n"
        " text\r\n"
        "objectSid:: AQUAAAAAAAUVAAAAAQAAAAIAAAADAAAAUQQAAA==\r\n"
        "userCertificate;binary:: AAE=\r\n"
        "\r\n"
        "\r\n"
        "dn:: Q049R3JvdXAsREM9Y29ycCxEQz1leGFtcGxl\n"
        "changetype: add\n"
        "cn: Group";
    std::string error;
    const auto records = ReadLdif(text, error);
    ASSERT_TRUE(records) << error;
    ASSERT_EQ(records->size(), 2u);

    const DirectoryEntry& user = (*records)[0].entry;
    EXPECT_EQ(user.dn, "CN=John Smith,OU=Sales,DC=corp,DC=example");
    EXPECT_EQ((*records)[0].line, 4u);
    // Attribute lookup ignores case: objectclass finds objectClass.
    ASSERT_NE(user.Find("objectclass"), nullptr);
    EXPECT_EQ(user.Find("objectclass")->values, (std::vector<std::string>{"top", "user"}));
    // Folding drops only the one leading space of the continuation line, so "a long " and " text"
    // become "a long text".
    EXPECT_EQ(user.Find("description")->values.front(), "a long text");
    const std::string sid("\x01\x05\0\0\0\0\0\x05\x15\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0\x51\x04\0\0", 28);
    EXPECT_EQ(user.Find("objectSid")->values.front(), sid);
    // The attribute is found by its name without the ;binary option.
    ASSERT_NE(user.Find("userCertificate"), nullptr);
    EXPECT_EQ(user.Find("userCertificate")->values.front(), std::string("\0\x01", 2));

    EXPECT_EQ((*records)[1].entry.dn, "CN=Group,DC=corp,DC=example");
    // "changetype: add" is not kept as an attribute, only cn is, and the last line needs no line
    // end.
    EXPECT_EQ((*records)[1].entry.attributes.size(), 1u);
}

TEST(LdifReaderTest, DamagedTextGivesLineAndReason)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"cn: x\n", "line 1: record does not begin with 'dn:'"},
        {"dn: cn=a\nobjectSid:: AQ*=\n", "line 2: invalid base64"},
        {"dn: cn=a\nobjectSid:: AQ=A\n", "line 2: invalid base64"},
        {"dn:: Y24\n", "line 1: invalid base64"},
        {"dn: cn=a\nno colon here\n", "line 2: missing ':'"},
        {" continued\n", "line 1: continuation line"},
        {"dn: cn=a\n\n continued\n", "line 3: continuation line"},
        {"dn: cn=a\nmail:< file:///etc/passwd\n", "line 2: URL values"},
        {"dn: cn=a\nchangetype: modify\n", "line 2: change records"},
        {"dn: cn=a\ncontrol: 1.2.3 true\n", "line 2: controls"},
        {"dn: not a name\n", "line 1: invalid distinguished name"},
        {"version: 2\n", "line 1: unsupported LDIF version"},
        {"dn: cn=a\nbad name: x\n", "line 2: invalid attribute name"},
        {std::string("dn: cn=a\nmail: a\0b\n", 19), "line 2: NUL byte"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadLdif(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << "'" << error << "' for " << c.text;
    }
}

}  // namespace
}  // namespace Adsi
