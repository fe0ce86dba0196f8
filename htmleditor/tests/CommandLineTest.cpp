// The editor's command line and what it does with template text: the {rt}
// check, the bytes of the plain-text template, the window title, plain text
// turned into HTML.
#include <gtest/gtest.h>

#include "htmleditor/CCommandLine.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/TemplateText.h"

namespace {

// One command line and the HTML path, text path and autosave flag it must produce; an empty path
// is expected as "".
struct CommandLineCase {
    std::vector<std::string> arguments;
    const char* html;
    const char* text;
    bool autosave;
};

TEST(CommandLineTest, ArgumentsGiveThePathsAndTheAutosaveFlag)
{
    // Flags work with "-" or "/" in any letter case, and the path after a flag replaces any
    // earlier one. A flag with no path after it, or a path after an unknown flag before any -h or
    // -t, sets nothing.
    const CommandLineCase cases[] = {
        {{"-h", "a.htm", "-t", "a.txt"}, "a.htm", "a.txt", false},
        {{"-T", "a.txt", "-H", "a.htm"}, "a.htm", "a.txt", false},
        {{"/h", "a.htm", "/T", "a.txt"}, "a.htm", "a.txt", false},
        {{"-h", "a.htm", "b.htm"}, "b.htm", "", false},
        {{"a.htm", "-h"}, "", "", false},
        {{"-x", "a.htm"}, "", "", false},
        {{"-autosave", "a.htm"}, "", "", true},
        {{"-h", "a.htm", "-t", "a.txt", "-AutoSave"}, "a.htm", "a.txt", true},
        {{}, "", "", false},
        // Absolute paths are paths; only "/h", "/t" and "/autosave" are flags.
        {{"-h", "/home/u/Templates/a.htm", "-t", "/home/u/Templates/a.txt"},
         "/home/u/Templates/a.htm", "/home/u/Templates/a.txt", false},
        {{"-h", "/autosave", "/tmp/t.txt"}, "", "", true},
        {{"-h", "/h", "/x.htm"}, "/x.htm", "", false},
        // Nothing else is a flag: the last parameter after -h wins.
        {{"-h", "a.htm", "-x", "b.htm"}, "b.htm", "", false},
        {{"-h", "-footer.htm"}, "-footer.htm", "", false},
        // Windows paths as the administration program may still store them.
        {{"-h", "C:\\t\\f.html", "-t", "C:\\t\\f.txt"}, "C:\\t\\f.html", "C:\\t\\f.txt", false},
    };
    for (const CommandLineCase& c : cases) {
        CCommandLine line;
        line.Parse(c.arguments);
        std::string joined;
        for (const std::string& argument : c.arguments)
            joined += argument + " ";
        EXPECT_STREQ(line.GetHtmlPath().GetString(), c.html) << joined;
        EXPECT_STREQ(line.GetTextPath().GetString(), c.text) << joined;
        EXPECT_EQ(line.m_autoSave, c.autosave) << joined;
    }
}

TEST(CommandLineTest, OpeningAJoinedPairSplitsItAtSemicolons)
{
    CKvHtmlEditorDoc document;
    // The pair is split at ";", blanks around each part are trimmed, and empty parts are skipped.
    // The first two parts become the HTML and text paths; "/t/other" is not used.
    EXPECT_TRUE(document.OnOpenDocument(" /t/f.html ;; /t/f.txt;/t/other"));
    EXPECT_STREQ(document.GetHtmlPath().GetString(), "/t/f.html");
    EXPECT_STREQ(document.GetTextPath().GetString(), "/t/f.txt");
}

TEST(TemplateTextTest, RemoveTextBlocksMustBeClosedAndNotNested)
{
    // Tags match in any case and must open before they close, with no nesting. Loose "rt}" or "t}"
    // text is not a tag, and "{/rt" without its brace leaves the block unclosed.
    const std::pair<std::u16string, bool> cases[] = {
        {u"", true},
        {u"{rt}a{/rt}", true},
        {u"x{rt}[phone]{/rt}y{rt}[fax]{/rt}", true},
        {u"{rt}{rt}a{/rt}{/rt}", false},
        {u"{/rt}", false},
        {u"{rt}", false},
        {u"{RT}a{/RT}", true},
        {u"t}", true},
        {u"rt}{rt}x{/rt}", true},
        {u"{/rt}{rt}", false},
        {u"{rt}a{/rt", false},
    };
    for (const auto& [text, balanced] : cases)
        EXPECT_EQ(AreRemoveTextTagsBalanced(text), balanced) << std::string(text.begin(), text.end());
}

TEST(TemplateTextTest, PlainTextFileIsUtf16WithByteOrderMarkAndCrLf)
{
    EXPECT_EQ(TextTemplateBytes(u"a\rb"), (std::vector<BYTE>{0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0}));
    EXPECT_EQ(TextTemplateBytes(u""), (std::vector<BYTE>{0xFF, 0xFE}));
    EXPECT_EQ(TextTemplateBytes(u"\u0105\r"), (std::vector<BYTE>{0xFF, 0xFE, 0x05, 0x01, 0x0D, 0, 0x0A, 0}));
}

TEST(TemplateTextTest, TitleJoinsTheFileNames)
{
    // The file name is taken after the last "\" or "/". With no text path, the text after " - "
    // stays empty; with neither path, the fallback title is used.
    EXPECT_STREQ(TemplatePairTitle("C:\\t\\f.html", "C:\\t\\f.txt", "Untitled").GetString(), "f.html - f.txt");
    EXPECT_STREQ(TemplatePairTitle("/srv/Templates/f.html", "", "Untitled").GetString(), "f.html - ");
    EXPECT_STREQ(TemplatePairTitle("", "", "Untitled").GetString(), "Untitled");
    EXPECT_STREQ(TemplatePairTitle("f.html", "dir/f.txt", "Untitled").GetString(), "f.html - f.txt");
}

TEST(TemplateTextTest, PlainTextBecomesEscapedHtmlWithLineBreaks)
{
    EXPECT_EQ(PlainTextToHtml(u"a\rb"), u"a<br>b");
    // Only "&", "<" and ">" are escaped; the square-bracket fields and {rt} tags pass through
    // unchanged.
    EXPECT_EQ(PlainTextToHtml(u"R&D <sales> [first name] {rt}[fax]{/rt}"),
              u"R&amp;D &lt;sales&gt; [first name] {rt}[fax]{/rt}");
}

}  // namespace
