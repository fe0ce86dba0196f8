/*
 * Tests the RTF footer finder. Find reduces the footer and the body to comparable text and reports
 * whether the footer occurs; RtfToText is the conversion used on the body. The cases fix how a
 * font's \fcharset entry picks the code page for hexadecimal escapes, how Unicode escapes and
 * their fallbacks are read, which control words and \htmlrtf runs are dropped, and that a damaged
 * body still yields text instead of an error. The last test reads an encapsulated HTML body from
 * the test data folder and checks that a footer put into it by the TNEF accessor is found again.
 */
#include "processor/CDisclaimerFinderRtf2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "message/CMessageAccessorTnef.h"

namespace {

// Four fonts: 0 with charset 0, 1 with charset 238, 2 with no \fcharset and 3 with charset 128.
// Cases that select \f1 or \f3 rely on these entries. The table leaves the group opened by \rtf1
// open, so each body built on it ends in "}".
const char16_t* const kFontTable =
    u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset238 Times CE;}"
    u"{\\f2\\fnil Courier;}{\\f3\\fnil\\fcharset128 MS Mincho;}}";

// One Find case. The body is a std::u16string so a case can be built by appending its text to
// kFontTable.
struct RtfCase {
    const char* name;
    const char16_t* footer;
    std::u16string body;
    bool found;
};

TEST(CDisclaimerFinderRtf2Test, Find)
{
    const std::u16string fonts(kFontTable);
    // Footers are plain text with CR LF line breaks, while bodies carry paragraph marks, fonts and
    // sizes; the font 10 pair shows that "\f10" in the table registers a charset for font 1 only,
    // so a body using \f10 gets no code page.
    const RtfCase cases[] = {
        {"other fonts, sizes and paragraph marks", u"Karvelo Sp. z o.o.\r\nul. Długa 5",
         fonts + u"\\pard\\f0\\fs20 Hello\\par\\par\\f1\\fs16 Karvelo Sp.\\b  z o.o.\\b0\\par ul. D\\'b3uga 5\\par}", true},
        {"charset 238 escapes read through code page 1250", u"Zażółć", fonts + u"\\f1 Za\\'bf\\'f3\\'b3\\'e6}", true},
        {"Unicode escape, its '?' fallback consumed", u"Łódź",
         u"{\\rtf1 \\u321?\\u243?d\\u378?}", true},
        {"Unicode escape with a hexadecimal fallback", u"é!", fonts + u"\\f1 \\u233\\'e9!}", true},
        {"negative Unicode values are not decoded", u"\uF06C", u"{\\rtf1 \\u-3988?}", false},
        {"hexadecimal escape without a font stays", u"caf\\'e9", u"{\\rtf1 caf\\'e9}", true},
        {"... and is not decoded", u"café", u"{\\rtf1 caf\\'e9}", false},
        {"font entry without \\fcharset", u"caf\\'e9", fonts + u"\\f2 caf\\'e9}", true},
        {"entry with nothing before \\fcharset is not read", u"caf\\'e9",
         u"{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 caf\\'e9}", true},
        {"\\f10 of the table is read as font 1", u"ł",
         u"{\\rtf1{\\fonttbl{\\f10\\fcharset238 X;}}\\f1 \\'b3}", true},
        {"... so font 10 has no code page", u"ł", u"{\\rtf1{\\fonttbl{\\f10\\fcharset238 X;}}\\f10 \\'b3}", false},
        {"double-byte charset", u"\u3042", fonts + u"\\f3 \\'82\\'a0}", true},
        {"double-byte charset, one escape alone stays", u"\\'82", fonts + u"\\f3 \\'82}", true},
        {"\\htmlrtf runs are dropped", u"visible text",
         u"{\\rtf1 {\\*\\htmltag64 <p>}\\htmlrtf {\\f1 hidden}\\htmlrtf0 visible text}", true},
        {"... the run's content is not found", u"hidden",
         u"{\\rtf1 {\\*\\htmltag64 <p>}\\htmlrtf {\\f1 hidden}\\htmlrtf0 visible text}", false},
        {"\\htmlrtf right after a control word skips nothing", u"shown",
         u"{\\rtf1 \\par\\htmlrtf shown\\htmlrtf0 x}", true},
        {"separator in the footer, kept in the body", u"Jan\r\n-----\r\nKarvelo",
         u"{\\rtf1 Jan\\par -----\\par Karvelo\\par}", false},
        {"single hyphens stay", u"Nowak - Karvelo", u"{\\rtf1 Nowak - Karvelo}", true},
        {"white space and hyphens only", u"  ----\r\n\t---  ", u"{\\rtf1 anything}", true},
        {"escaped braces and backslashes", u"a{b}\\c", u"{\\rtf1 a\\{b\\}\\\\c}", true},
        {"case counts", u"KARVELO", u"{\\rtf1 Karvelo}", false},
    };
    // Each case uses a new finder, so nothing carries over between cases.
    for (const RtfCase& c : cases)
        EXPECT_EQ(CDisclaimerFinderRtf2().Find(CStringW(c.footer), CStringW(c.body.c_str())), c.found) << c.name;
}

TEST(CDisclaimerFinderRtf2Test, RtfToText)
{
    // Control words, their delimiting blank, paragraph marks and the white space between words all
    // vanish: "\b bold\b0  and\par plain" gives "boldandplain".
    EXPECT_EQ(CDisclaimerFinderRtf2::RtfToText(CStringW(u"{\\rtf1\\ansi \\b bold\\b0  and\\par plain}")),
              CStringW(u"boldandplain"));
    // A numeric parameter's minus sign ends the word; the digits are text.
    EXPECT_EQ(CDisclaimerFinderRtf2::RtfToText(CStringW(u"{\\li-360 x}")), CStringW(u"360x"));
    // With a negative value the digits and the '?' stay as text, which is why the Find case for
    // that escape does not match.
    EXPECT_EQ(CDisclaimerFinderRtf2::RtfToText(CStringW(u"{\\rtf1 \\u-3988?}")), CStringW(u"3988?"));
    // A damaged body is no reason to fail: unbalanced braces and a table
    // that never closes.
    EXPECT_EQ(CDisclaimerFinderRtf2::RtfToText(CStringW(u"{\\rtf1{\\fonttbl{\\f0\\fcharset238 A;}x\\'b3")), CStringW());
    // Closing braces with no open group are skipped, and a lone backslash at the very end is kept
    // as text.
    EXPECT_EQ(CDisclaimerFinderRtf2::RtfToText(CStringW(u"}}x\\")), CStringW(u"x\\"));
}

TEST(CDisclaimerFinderRtf2Test, EncapsulatedHtmlBody)
{
    // KV_TEST_SOURCE_DIR names the source folder. The file is read as raw bytes.
    std::ifstream file(std::string(KV_TEST_SOURCE_DIR) + "/data/encapsulated_html.rtf", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const CStringW body(CStringA(bytes.str().c_str()));
    // Stops the test if the file could not be read, so the Find checks never run on an empty body.
    ASSERT_FALSE(body.IsEmpty());

    EXPECT_TRUE(CDisclaimerFinderRtf2().Find(CStringW(u"Karvelo Sp. z o.o., Gdańsk"), body));
    EXPECT_TRUE(CDisclaimerFinderRtf2().Find(CStringW(u"Dziękuję za wiadomość"), body));
    // A control word with its parameter is present in the RTF source but is not text, so it is not
    // found.
    EXPECT_FALSE(CDisclaimerFinderRtf2().Find(CStringW(u"lang1045"), body));

    // The footer as the inserter puts it into such a body is found again.
    const CStringW footer(u"Karvelo Sp. z o.o.\r\nul. Długa 5, Gdańsk\r\nTa wiadomość jest poufna.");
    // Before insertion the three-line footer is not in the body; this gives the check after
    // insertion its meaning.
    EXPECT_FALSE(CDisclaimerFinderRtf2().Find(footer, body));
    // Empty subject, code page 1250. ConvertTextTemplateToRtf turns the plain footer into the RTF
    // fragment that the inserter would add.
    CRefCountPtr<CMessageAccessorTnef> accessor(new CMessageAccessorTnef(CStringW(), 1250));
    const CStringW fragment = accessor->ConvertTextTemplateToRtf(footer, nullptr);
    // The fragment goes in front of the body's last closing brace, so it stays inside the
    // outermost group. body.Mid(end) keeps that brace.
    const int end = body.ReverseFind(u'}');
    const CStringW withFooter = body.Left(end) + fragment + u"\r\n" + body.Mid(end);
    EXPECT_TRUE(CDisclaimerFinderRtf2().Find(footer, withFooter));
}

}  // namespace
