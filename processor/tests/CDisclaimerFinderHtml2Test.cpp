#include "processor/CDisclaimerFinderHtml2.h"

#include <gtest/gtest.h>

#include <string>

#include "processor/CHtmlEntitiesConverter.h"

namespace {

using namespace std::string_literals;

TEST(CDisclaimerFinderHtml2Test, HtmlToText)
{
    const struct {
        const char16_t* html;
        std::u16string text;
    } cases[] = {
        {u"<p class=\"x\">Hello <b>World</b></p>\r\n", u"HelloWorld"},
        {u"a &amp; b", u"a&b"},
        {u"&#65;&#x41;", u"AA"},
        {u"&#X41;z", u"\0z"s},         // upper-case X: the digits are not read
        {u"x&AMP;y", u"x\0y"s},        // AMP is not a name of the table
        {u"&#128512;", u"\xF600"},     // the low 16 bits
        {u"R & D", u"R&D"},            // broken off by the blank
        {u"a > b; c", u"ab;c"},        // ">" dropped, ";" kept
        {u"&&amp;", u"&"},             // every "&" goes before the lookup
        {u"&copy;&nbsp;2024", u"\u00A9\u00A02024"},
        {u"a\u00A0b", u"ab"},          // a literal NBSP is white space
        {u"<!-- a > b -->c", u"b--c"}, // a comment ends at its first ">"
        {u"x&lt<b>y", u"x&lty"},       // broken off by "<"
        {u"<script>var a = 1;</script>", u"vara=1;"},
        {u"&nosuch;", u"\0"s},
        {u"&#-65;", u"\xFFBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDisclaimerFinderHtml2::HtmlToText(CStringW(c.html)).str(), c.text) << CStringA(CStringW(c.html));
}

TEST(CDisclaimerFinderHtml2Test, Find)
{
    const CStringW footer(u"<p style=\"color:gray\">Karvelo&nbsp;Sp.&nbsp;z&nbsp;o.o.<br>\r\n"
                          u"<a href=\"https://karvelo.example\">karvelo.example</a></p>");
    const struct {
        const char* name;
        const char16_t* footer;
        const char16_t* body;
        bool found;
    } cases[] = {
        {"reformatted by a mail program", footer,
         u"<div>Reply</div><blockquote><DIV><FONT size=2>Karvelo&#160;Sp.&#xA0;z&nbsp;o.o.</FONT><BR>"
         u"<A HREF='https://karvelo.example'>karvelo.example</A></DIV></blockquote>",
         true},
        {"differs in case only", footer,
         u"<p>KARVELO&nbsp;SP.&nbsp;Z&nbsp;O.O.<br>karvelo.example</p>", false},
        {"picture only, present", u"<img src=\"cid:logo1a.gif\">", u"<p>x</p><IMG SRC=\"CID:logo1a.gif\">", true},
        {"picture only, absent", u"<img src=\"cid:logo1a.gif\">", u"<p>x</p><img src=\"cid:logo2b.gif\">", false},
        {"&AMP; before the footer hides it", footer,
         u"<p>Q&AMP;A</p><p>Karvelo&nbsp;Sp.&nbsp;z&nbsp;o.o.<br>karvelo.example</p>", false},
        {"not there", footer, u"<p>Hello</p>", false},
        // The text is matched as it is walked: a partial match that fails
        // gives way to the one that starts inside it.
        {"a match inside a partial one", u"<p>aab</p>", u"<p>a<i>a</i>ab</p>", true},
        {"a match overlapping a partial one", u"<p>abac</p>", u"<p>ab<br>abac</p>", true},
        {"a zero ends the body's text", u"<p>abc</p>", u"<p>&nosuch;abc</p>", false},
        // Text is passed over in blocks while the footer's first unit is
        // awaited: it counts only as text, wherever the block edges fall.
        {"at the very start", u"<p>abc</p>", u"abc", true},
        {"the first unit inside a tag is no text", u"<p>abc</p>", u"<i title=abc>x</i>bc", false},
        {"the first unit from an entity", u"<p>abc</p>", u"<p>xxxxxxxxxxxxxxxxxxxxxxx&#97;bc</p>", true},
        {"split by blanks and tags", u"<p>abc</p>", u"xxxxxxx a<b>b</b>   c", true},
        {"at the very end", u"<p>abc</p>", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab c", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDisclaimerFinderHtml2().Find(CStringW(c.footer), CStringW(c.body)), c.found) << c.name;
}

// The body's text is never held whole: a footer is found wherever it lies
// in a long body, as in the text held whole.
TEST(CDisclaimerFinderHtml2Test, FindsTheFooterAnywhereInALongBody)
{
    const CStringW footer(u"<p>Karvelo&nbsp;Sp. z o.o.</p>");
    const std::u16string filler = u"<b>ab</b>c ";  // three characters of text
    for (size_t count : {21844u, 21845u, 21846u, 43690u, 43691u, 65535u}) {
        for (size_t extra = 0; extra < 3; ++extra) {
            std::u16string body;
            for (size_t i = 0; i < count; ++i)
                body += filler;
            body += std::u16string(extra, u'y') + u"<div>Karvelo&#160;Sp. z</div> o.o.";
            const bool whole = CDisclaimerFinderHtml2::HtmlToText(CStringW(body)).str().find(u"Karvelo\u00A0Sp.zo.o.") !=
                               std::u16string::npos;
            EXPECT_TRUE(whole);
            EXPECT_EQ(CDisclaimerFinderHtml2().Find(footer, CStringW(body)), whole) << count << " " << extra;
            body.pop_back();
            EXPECT_FALSE(CDisclaimerFinderHtml2().Find(footer, CStringW(body))) << count << " " << extra;
        }
    }
}

TEST(CHtmlEntitiesConverterTest, Table)
{
    const CHtmlEntitiesConverter& converter = CHtmlEntitiesConverter::GetInstance();
    EXPECT_EQ(converter.GetSize(), 241u);
    const struct {
        const char16_t* name;
        char16_t character;
    } rows[] = {
        {u"quot", 34},   {u"apos", 39},    {u"amp", 38},       {u"lt", 60},     {u"gt", 62},
        {u"nbsp", 160},  {u"copy", 169},   {u"reg", 174},      {u"euro", 8364}, {u"trade", 8482},
        {u"Agrave", 192}, {u"agrave", 224}, {u"darr", 8595},   {u"exists", 8707},
    };
    for (const auto& row : rows)
        EXPECT_EQ(converter.Decode(CStringW(u"&") + row.name), CStringW(row.character)) << CStringA(CStringW(row.name));
    for (const char16_t* missing : {u"exist", u"lang", u"rang", u"weierp", u"alefsym", u"dArr", u"uArr"})
        EXPECT_EQ(converter.Decode(CStringW(missing)), CStringW(u'\0')) << CStringA(CStringW(missing));
}

}  // namespace
