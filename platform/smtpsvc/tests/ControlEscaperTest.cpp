#include <gtest/gtest.h>

#include <string>

#include "platform/smtpsvc/ControlEscaper.h"
#include "platform/smtpsvc/NameText.h"

namespace {

using SmtpSvc::ControlEscaper;
using SmtpSvc::EscapeName;
using SmtpSvc::UnescapeName;

// Every byte a terminal may take for a control is escaped, in whichever
// form it comes: C0, DEL, C1 as UTF-8 and C1 as a bare byte (CSI 0x9B most
// of all); UTF-8 text, whose continuation bytes lie in the same range, stays.
TEST(ControlEscaperTest, EveryControlOfANameIsEscapedAndItsTextStays)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain.eml", "plain.eml"},
        {"a\\b\nc\rd\te", "a\\\\b\\nc\\rd\\te"},
        {"esc\x1b[2J.eml", "esc\\x1b[2J.eml"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "6n.eml", "csi\\xc2\\x9b6n.eml"},
        {"nel\xc2\x85", "nel\\xc2\\x85"},
        {"pad\xc2\x80", "pad\\xc2\\x80"},
        {"raw\x9b" "6n", "raw\\x9b6n"},
        {"raw\x80\x9f", "raw\\x80\\x9f"},
        {"\xc2\xa0nbsp \xc5\x82\xc3\xb3" "d\xc5\xba \xe2\x82\xac \xf0\x9f\x98\x80", "\xc2\xa0nbsp \xc5\x82\xc3\xb3" "d\xc5\xba \xe2\x82\xac \xf0\x9f\x98\x80"},
        // Not well formed: the bytes after the lead are bare bytes.
        {"overlong\xe0\x9b\xbb", "overlong\xe0\\x9b\xbb"},
        {"surrogate\xed\xa0\x80", "surrogate\xed\xa0\\x80"},
        {"cut\xe2\x82", "cut\xe2\\x82"},
        {"lead\xc2", "lead\xc2"},
        {"latin1 \xe9t\xe9", "latin1 \xe9t\xe9"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.shown);
        EXPECT_EQ(EscapeName(one.name), one.shown);
        EXPECT_EQ(UnescapeName(EscapeName(one.name)), one.name);
    }
}

// What a program writes comes in pieces cut anywhere: a character cut in
// two is judged whole, and the escaped text is the same however it was cut.
TEST(ControlEscaperTest, OutputCutAnywhereIsEscapedAsAWhole)
{
    const std::string output = "ok\tline\n\xc2\x9b" "2J \xe2\x82\xac\x9b\x1b]0;t\x07 \xf0\x9f\x98\x80\xe2\x82";
    const std::string expected = "ok\tline\n\\xc2\\x9b2J \xe2\x82\xac\\x9b\\x1b]0;t\\x07 \xf0\x9f\x98\x80\xe2\\x82";
    for (size_t piece = 1; piece <= output.size(); ++piece) {
        SCOPED_TRACE(piece);
        ControlEscaper escaper(ControlEscaper::KeepLineBreak | ControlEscaper::KeepTab);
        std::string shown;
        for (size_t at = 0; at < output.size(); at += piece)
            escaper.Pass(std::string_view(output).substr(at, piece), shown);
        escaper.Finish(shown);
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
