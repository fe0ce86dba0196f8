/*
 * Tests the plain-text footer finder. Normalize lowers ASCII capitals and folds white space,
 * SplitLines breaks a body into normalized non-empty lines, and Find reports whether the
 * normalized footer can be laid over the ends of consecutive lines, each line giving one piece.
 * Fixed cases spell out these rules. A random comparison holds Find to the plain recursion
 * MatchLinesAsDefined. One test bounds the work on dash-heavy input through GetStatesVisited, and
 * another checks that very long lines give the same answers as short ones.
 */
#include "processor/CDisclaimerFinderText2.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "processor/WideText.h"

namespace {

// One Find case, with footer and body as written before normalization.
struct FindCase {
    const char* name;
    const char16_t* footer;
    const char16_t* body;
    bool found;
};

TEST(CDisclaimerFinderText2Test, FindsTheFooterAsTheDefinitionSays)
{
    const char16_t* footer = u"Karvelo Sp. z o.o.\r\nul. Długa 5, Gdańsk\r\nThis e-mail is confidential.";
    // The footer's lines may be re-wrapped, quoted or indented in the body. Only the first piece
    // may start inside its line, and each later line must hold its piece at its very end, so extra
    // text after the footer or a foreign line between its pieces gives false.
    const FindCase cases[] = {
        {"as inserted", footer, u"Hello\r\n\r\nKarvelo Sp. z o.o.\r\nul. Długa 5, Gdańsk\r\nThis e-mail is confidential.\r\n",
         true},
        {"quoted with '> '", footer,
         u"Reply\r\n> Hello\r\n> Karvelo Sp. z o.o.\r\n> ul. Długa 5, Gdańsk\r\n> This e-mail is confidential.\r\n", true},
        {"re-wrapped to other widths", footer,
         u"> Karvelo Sp. z\r\n> o.o. ul. Długa 5,\r\n> Gdańsk This e-mail\r\n> is confidential.\r\n", true},
        {"case, indentation, blanks and empty lines", footer,
         u"   KARVELO   sp. Z O.O.\r\n\r\n\r\n\tul.  Długa 5,   Gdańsk\r\n  this E-MAIL is confidential.   ", true},
        {"accented capitals are not folded", u"ŁÓDŹ office", u"łódź office", false},
        {"followed by text on its last line", footer,
         u"Karvelo Sp. z o.o.\r\nul. Długa 5, Gdańsk\r\nThis e-mail is confidential. Jan\r\n", false},
        {"a line in between breaks the run", footer,
         u"Karvelo Sp. z o.o.\r\nsomething else\r\nul. Długa 5, Gdańsk\r\nThis e-mail is confidential.\r\n", false},
        {"first piece may start inside its line", u"Best regards, Jan", u"With best regards,\r\nJan", true},
        {"the footer's start must be there", u"With best regards, Jan", u"best regards,\r\nJan", false},
        {"empty footer with a non-empty body", u" \r\n\t", u"\r\nx\r\n", true},
        {"empty footer with an empty body", u"", u"\r\n \r\n", false},
        {"lines ending in CR alone are one line", u"a\r\nb", u"a\rb", false},
        {"and lose their CRs", u"ab", u"xa\rb", true},
        {"LF alone ends a line", u"one two", u"one\ntwo\n", true},
        {"NBSP counts as white space", u"a\u00A0\u00A0b", u"a b", true},
        // A line is read from its end only as far as the footer reaches: the
        // cut may fall on a blank, inside a run of white space or carriage returns.
        {"cut right after a run of blanks", u"q cd", u"zq \t  cd", true},
        {"other word before the cut", u"q cd", u"z   cd", false},
        {"the cut leaves a leading blank", u"qz", u"q\r\nxy \t z", true},
        {"a leading blank is no word", u"yz", u"xy \t z", false},
        {"carriage returns part no words", u"b c", u"a b\rc", false},
        {"carriage returns beside blanks", u"b c", u"a b\r \r c\r", true},
        {"case and white space at the end", u"B C", u"a b c \t\r", true},
        {"one unit", u"x", u"a \r x\r", true},
        {"units above 0xFF", u"\u0141 c", u"a\u0141  c", true},
        {"units above 0xFF are not folded", u"\u0141 c", u"a\u0142 c", false},
        {"the rest on the next line", u"ab cd", u"xab\r\n \t cd", true},
    };
    // A new finder for each case.
    for (const FindCase& c : cases)
        EXPECT_EQ(CDisclaimerFinderText2().Find(CStringW(c.footer), CStringW(c.body)), c.found) << c.name;
}

TEST(CDisclaimerFinderText2Test, NormalizeAndSplit)
{
    // White space runs, tabs and CR LF become one blank and the ends are trimmed. Only ASCII
    // capitals are lowered, so "É" stays.
    EXPECT_EQ(CDisclaimerFinderText2::Normalize(CStringW(u"  Ab\t\r\n CD  ÉX ")), CStringW(u"ab cd Éx"));
    // Lines end at CR LF or LF. A lone CR is removed rather than ending a line, and empty or blank
    // lines are dropped: " A \r\n\r\n  \nb\r\rc" gives "a" and "bc".
    const std::vector<CStringW> lines = CDisclaimerFinderText2::SplitLines(CStringW(u" A \r\n\r\n  \nb\r\rc"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], CStringW(u"a"));
    EXPECT_EQ(lines[1], CStringW(u"bc"));
}

TEST(CDisclaimerFinderText2Test, SeparatorLinesCannotMakeTheSearchExplode)
{
    // A separator of dashes in the footer against a quoted body of many dash
    // lines: the plain recursion branches at every cut point and runs for
    // ages. Every (line, footer offset) state is taken once at most.
    const std::u16string separator(70, u'-');
    // The body's dash lines are 40 to 69 long, all shorter than the 70-dash separator, and the
    // body has no line ending in the footer's last word, so Find must answer false. It still has
    // many ways to cover the separator with pieces of several lines.
    const CStringW footer((separator + u"\r\nKarvelo").c_str());
    std::u16string body;
    for (int i = 0; i < 500; ++i)
        body += u"> " + std::u16string(40 + i % 30, u'-') + u"\r\n";
    CDisclaimerFinderText2 finder;
    EXPECT_FALSE(finder.Find(footer, CStringW(body.c_str())));
    // The footer offset ranges over 0 to the normalized length, so 500 lines allow at most 500 ×
    // (length + 1) states.
    const size_t footerLength = CDisclaimerFinderText2::Normalize(footer).GetLength();
    EXPECT_LE(finder.GetStatesVisited(), 500 * (footerLength + 1));
    // More than one state per line shows that the pieces across lines were really tried.
    EXPECT_GT(finder.GetStatesVisited(), 500u);

    // The same body still finds the footer once it is there.
    body += u"> " + separator + u"\r\n> Karvelo\r\n";
    // The appended separator and word lines cover the footer, so the same finder now answers true.
    EXPECT_TRUE(finder.Find(footer, CStringW(body.c_str())));
}

// The search as the definition states it: plain recursion, shortest piece
// first, nothing remembered.
bool MatchLinesAsDefined(const std::vector<CStringW>& lines, size_t k, const CStringW& text)
{
    // All of the footer has been covered.
    if (text.IsEmpty())
        return true;
    // Footer text remains but no line is left.
    if (k >= lines.size())
        return false;
    const CStringW& line = lines[k];
    // Tries each piece length i, shortest first: the last i units of the line must equal the first
    // i of the remaining text. The rest is trimmed because the blank between two pieces belongs to
    // neither line. Example: line "xab" and text "ab cd": i = 2 matches, and " cd" becomes "cd"
    // for line k + 1.
    for (int i = 1; i <= std::min(line.GetLength(), text.GetLength()); ++i) {
        // Short-circuit: the recursion runs only for a length whose piece matches, and the first
        // success ends the loop.
        if (line.Right(i) == text.Left(i) && MatchLinesAsDefined(lines, k + 1, WideText::Trim(text.Mid(i))))
            return true;
    }
    return false;
}

// Only a line's end can hold a piece of the footer: a line of megabytes is
// looked at from its end, and answers as a short one does.
TEST(CDisclaimerFinderText2Test, LongLinesAnswerAsShortOnes)
{
    // 300000 units: a search that scanned each line from its start would make the long cases far
    // slower than the short ones.
    const std::u16string filler(300000, u'x');
    const struct {
        const char* name;
        std::u16string body;
        bool found;
    } cases[] = {
        {"at the end of a long line", filler + u"  Best   regards,\r\nJan\r\n", true},
        {"the long line ends in its first piece", u"> " + filler + u" Best\r\n> regards, Jan", true},
        {"cut short by the long line", u"Best regards,\r\n" + filler + u"\r\nJan", false},
        {"one letter short", filler + u"est regards, Jan", false},
        {"white space at the long line's end", filler + u" Best regards, Jan \t \r", true},
    };
    // The footer normalizes to "best regards, jan", so the case difference in the bodies does not
    // matter.
    for (const auto& c : cases)
        EXPECT_EQ(CDisclaimerFinderText2().Find(CStringW(u"Best regards, Jan"), CStringW(c.body)), c.found) << c.name;
}

TEST(CDisclaimerFinderText2Test, AnswersAsThePlainRecursion)
{
    // Fixed seed, so a failing round repeats.
    std::mt19937 random(7);
    // Letters of both cases, two blanks, a dash, a tab, LF and '>'. The modulus subtracts one to
    // leave out the terminating zero, so 9 units can be chosen, the blank with twice the chance.
    const char16_t alphabet[] = u"abA  -\t\n>";
    auto make = [&](int length) {
        std::u16string text;
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)]);
        return CStringW(text.c_str());
    };
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        // Footers of 1 to 8 units and bodies of 0 to 39, small enough for the plain recursion to
        // finish at once.
        const CStringW footer = make(1 + static_cast<int>(random() % 8));
        const CStringW body = make(static_cast<int>(random() % 40));
        const std::vector<CStringW> lines = CDisclaimerFinderText2::SplitLines(body);
        bool expected = false;
        // The definition allows the match to begin at any line, so each start is tried until one
        // succeeds.
        for (size_t k = 0; k < lines.size() && !expected; ++k)
            expected = MatchLinesAsDefined(lines, k, CDisclaimerFinderText2::Normalize(footer));
        found += expected;
        ASSERT_EQ(CDisclaimerFinderText2().Find(footer, body), expected)
            << "footer '" << CStringA(footer) << "' body '" << CStringA(body) << "'";
    }
    // Both answers must be common; otherwise agreement with the definition would say little.
    EXPECT_GT(found, 300);
    EXPECT_LT(found, 2700);
}

}  // namespace
