/*
 * Checks how the text file reader picks an encoding from a file's first bytes and what it reports
 * about that choice. It also checks that failures throw with the system error code, message and
 * source tag. The decode table runs with the ANSI code page at 1250 and rewrites one file per
 * case. One reader is reused, so each read must reset the flags left by the read before.
 */
#include "rules/template/CTextFileReader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/KvException.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
    bool utf16;
    bool utf8;
    bool mark;
};

TEST(CTextFileReaderTest, DecodesByTheFirstBytes)
{
    // From the table: FF FE marks UTF-16. Without a mark, a small or zero second byte means
    // UTF-16, so "a" plus 01 reads as UTF-16 and 31 05 as ANSI. EF BB BF means UTF-8 with broken
    // bytes as U+FFFD, but it sets no mark flag. A big-endian mark is plain ANSI, decoding stops
    // at the first zero character, and an odd last byte is kept as one character.
    const Case cases[] = {
        {"empty", "", u"", false, false, false},
        {"mark only", "\xFF\xFE", u"", true, false, true},
        {"UTF-16 with mark", std::string("\xFF\xFE" "A\0\x42\x01", 6), u"A\u0142", true, false, true},
        {"UTF-16 without mark", std::string("Z\0a\0\x05\x01", 6), u"Za\u0105", true, false, false},
        {"UTF-16 below U+0500", std::string("\x10\x04\x11\x04", 4), u"\u0410\u0411", true, false, false},
        {"UTF-16 from U+0500 is ANSI", std::string("\x31\x05", 2), u"1\u0005", false, false, false},
        {"ANSI with a control second byte", std::string("a\x01", 2), u"\u0161", true, false, false},
        {"one byte", "A", u"A", true, false, false},
        {"one high byte", "\xE9", u"\u00E9", true, false, false},
        {"UTF-16 odd length", std::string("A\0B", 3), u"AB", true, false, false},
        {"UTF-16 stops at zero", std::string("A\0\0\0B\0", 6), u"A", true, false, false},
        {"UTF-8 with mark", "\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", u"Za\u017C\u00F3\u0142\u0107", false, true, false},
        {"UTF-8 broken byte", "\xEF\xBB\xBFx\xFFy", u"x\uFFFDy", false, true, false},
        {"ANSI (1250)", "Za\xBF\xF3\xB3\xE6", u"Za\u017C\u00F3\u0142\u0107", false, false, false},
        {"ANSI stops at zero", std::string("ab\0cd", 5), u"ab", false, false, false},
        {"big-endian mark is ANSI", "\xFE\xFFx", u"\u0163\u02D9x", false, false, false},
    };
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    TestFolder folder;
    CTextFileReader reader;
    for (const Case& c : cases) {
        const std::string path = folder.Write("t.txt", c.bytes);
        // Starts non-empty, so each case proves the old content is replaced, empty file included.
        CStringW text(u"old");
        reader.ReadText(path.c_str(), text);
        EXPECT_EQ(text, CStringW(c.text)) << c.name;
        EXPECT_EQ(reader.IsUtf16(), c.utf16) << c.name;
        EXPECT_EQ(reader.IsUtf8(), c.utf8) << c.name;
        EXPECT_EQ(reader.HasByteOrderMark(), c.mark) << c.name;
    }
}

// Fails the test if nothing is thrown; an exception of another type escapes and fails the test as
// well.
void ExpectFailure(const std::string& path, DWORD code, const std::string& message)
{
    CStringW text(u"old");
    try {
        CTextFileReader().ReadText(path.c_str(), text);
        ADD_FAILURE() << "no exception for " << path;
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(static_cast<DWORD>(e.GetCode()), code) << path;
        EXPECT_EQ(std::string(e.GetMessage()), message);
        EXPECT_STREQ(e.GetSourceFile(), "TextFile");
    }
}

TEST(CTextFileReaderTest, FailuresRaiseWithTheSystemError)
{
    TestFolder folder;
    const std::string missing = folder.Path("missing.txt");
    ExpectFailure(missing, ERROR_FILE_NOT_FOUND, "Failed to open file \"" + missing + "\"");
    // A folder cannot be opened as a file and gives access denied.
    ExpectFailure(folder.Path(), ERROR_ACCESS_DENIED, "Failed to open file \"" + folder.Path() + "\"");
    // A UTF-8 mark with no text after it cannot be converted, and the message suggests providing
    // the file in Unicode.
    const std::string markOnly = folder.Write("mark.txt", "\xEF\xBB\xBF");
    ExpectFailure(markOnly, ERROR_INVALID_PARAMETER,
                  "Failed to convert file \"" + markOnly +
                      "\" content from UTF8 to Unicode. Try to provide this file in Unicode encoding.");
}

}  // namespace
