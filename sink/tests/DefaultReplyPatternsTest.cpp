// The shipped reply-pattern files, as the build enciphered them into bin/Data:
// they read through the service, compile the way the processing library
// compiles them, and find where the quoted part of common replies and
// forwards begins.
#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/win32/Module.h"
#include "sink/CReplyTextTemplatesImpl.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

// Copies each UTF-16 code unit into a wchar_t of the same value, so boost::wregex can take the
// text; the Polish letters in the samples each fit in one unit.
std::wstring RegexText(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// Runs the shipped patterns for each body kind (text, HTML, RTF) against sample messages, checking
// both each single line and their joined alternation.
class DefaultReplyPatternsTest : public SinkFilesFixture {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, before the module folder is redirected.
        SinkFilesFixture::SetUp();
        // Points the module folder at the build's bin directory, so the service reads the
        // enciphered pattern files the build put under bin/Data.
        Platform::SetModuleFolderForTests(KV_BIN_DIR);
    }

    // The patterns of one body kind, prepared as the processing library does.
    std::u16string Patterns(void (IReplyTextTemplates::*get)(BSTR*))
    {
        // A fresh service per call keeps the three body kinds from sharing any state.
        auto service = MakeService<CReplyTextTemplatesImpl>();
        // `get` is one of the interface's getters, called through the raw interface pointer below.
        CComBSTR text;
        (service.p->*get)(&text);
        // Views the returned BSTR as UTF-16 text.
        std::u16string patterns(text.View());
        // Drops carriage returns so lines are separated by LF alone; for example "a\r\nb\r\n"
        // becomes "a\nb\n".
        std::erase(patterns, u'\r');
        // Trailing newlines are trimmed ("a\nb\n" becomes "a\nb"), because a final empty line
        // would become an empty alternative that matches at the start of every body, and Check
        // rejects empty lines.
        while (!patterns.empty() && patterns.back() == u'\n')
            patterns.pop_back();
        return patterns;
    }

    // One message body, with the text where its quoted part should be found.
    struct Sample {
        // Label shown in failure traces.
        const char* what;
        std::u16string body;
        std::u16string marker;  // the quoted part starts here; empty: no marker
    };

    // Each line compiles and never matches empty; the whole text finds each
    // sample's marker where it starts.
    static void Check(const std::u16string& patterns, const std::vector<Sample>& samples)
    {
        // With no patterns, nothing else in the check means anything.
        ASSERT_FALSE(patterns.empty());
        // These flags give Perl syntax and case-insensitive matching, which the upper-case sample
        // relies on. With newline_alt each newline acts as an alternation, so the joined text at
        // the end behaves as the OR of its lines.
        const boost::wregex::flag_type flags = boost::wregex::perl | boost::wregex::icase | boost::wregex::newline_alt;
        size_t start = 0;
        // The `<=` lets the last line, which has no newline after it, be checked. For "a\nb" (size
        // 3): start 0 gives end 1 and "a"; start 2 finds no newline, so end is clamped to 3 and
        // the line is "b"; start 4 ends the loop.
        while (start <= patterns.size()) {
            // find returns npos past the last line; min clamps it to the text's end.
            const size_t end = std::min(patterns.find(u'\n', start), patterns.size());
            const std::wstring line = RegexText(std::u16string_view(patterns).substr(start, end - start));
            // The pattern is narrowed to char one unit at a time, only for the failure trace.
            SCOPED_TRACE(std::string(line.begin(), line.end()));
            // An empty line would come from a blank line inside the file.
            ASSERT_FALSE(line.empty());
            const boost::wregex one(line, flags);
            // A line that can match the empty string would make the joined alternation match at
            // position 0 of every body.
            EXPECT_FALSE(boost::regex_match(std::wstring(), one));
            // Skips past the newline to the next line's start.
            start = end + 1;
        }
        // The whole text compiles as one alternation of its lines.
        const boost::wregex all(RegexText(patterns), flags);
        for (const Sample& sample : samples) {
            SCOPED_TRACE(sample.what);
            const std::wstring body = RegexText(sample.body);
            // Holds the leftmost match over all alternatives.
            boost::wsmatch match;
            // regex_search reports the earliest position at which any line matches, which is where
            // the quoted part is taken to begin.
            const bool found = boost::regex_search(body, match, all);
            // npos stands for "no quoted part", whether the marker is empty or absent from the
            // body.
            const size_t expected = sample.marker.empty() ? std::u16string::npos : sample.body.find(sample.marker);
            // A zero-length match counts as not found, so a body without a marker must produce no
            // real match, and a body with one must produce a match.
            ASSERT_EQ(found && match.length(0) > 0, expected != std::u16string::npos);
            if (found) {
                // The match must begin exactly at the marker's first character, not merely
                // somewhere in the body.
                EXPECT_EQ(static_cast<size_t>(match.position(static_cast<boost::wsmatch::size_type>(0))), expected);
            }
        }
    }
};

// Plain-text headers and separators from several mail clients, in English and Polish, including an
// attribution wrapped across lines. The last sample has "From:" and "wrote:" inside ordinary
// sentences, which must not match.
TEST_F(DefaultReplyPatternsTest, PlainTextRepliesAndForwards)
{
    // The text-body patterns, with CRs removed and trailing newlines trimmed.
    Check(Patterns(&IReplyTextTemplates::GetTextTemplate),
          {
              {"Outlook", u"Thanks.\r\n\r\n-----Original Message-----\r\nFrom: John Smith [mailto:john@example.com]\r\n"
                          u"Sent: Monday, January 5, 2026 10:00 AM\r\nTo: Anna\r\nSubject: Report\r\n\r\nHi",
               u"-----Original"},
              {"Outlook, Polish", u"Dzi\u0119ki.\r\n\r\n-----Wiadomo\u015B\u0107 oryginalna-----\r\nOd: Jan\r\n",
               u"-----Wiadomo"},
              {"Outlook 2010 and later", u"Sure.\r\n\r\n________________________________\r\n"
                                         u"From: John Smith <john@example.com>\r\nSent: Monday\r\n",
               u"______"},
              {"Outlook, Polish header block", u"Ok.\r\n\r\nOd: Jan Kowalski <jan@example.pl>\r\n"
                                               u"Wys\u0142ano: poniedzia\u0142ek, 5 stycznia 2026 10:00\r\nDo: Anna\r\n",
               u"Od: Jan"},
              {"Outlook Express", u"Fine.\r\n----- Original Message ----- \r\nFrom: \"John\" <john@example.com>\r\n",
               u"----- Original"},
              {"Gmail, wrapped attribution", u"Yes.\r\n\r\nOn Mon, Jan 5, 2026 at 10:00 AM John Smith <\r\n"
                                             u"john@example.com> wrote:\r\n\r\n> Hi",
               u"On Mon"},
              {"Gmail, Polish", u"Tak.\r\n\r\npon., 5 sty 2026 o 10:00 Jan Kowalski <jan@example.pl> "
                                u"napisa\u0142(a):\r\n\r\n> Cze\u015B\u0107",
               u"pon.,"},
              {"Gmail forward", u"FYI\r\n\r\n---------- Forwarded message ---------\r\nFrom: John\r\n",
               u"----------"},
              {"Thunderbird", u"Agreed.\r\n\r\nOn 1/5/2026 10:00 AM, John Smith wrote:\r\n> Hi", u"On 1/5"},
              {"Thunderbird, Polish", u"Zgoda.\r\n\r\nW dniu 5.01.2026 o 10:00, Jan Kowalski pisze:\r\n> Hej",
               u"W dniu"},
              {"Thunderbird forward, Polish", u"Do wiadomo\u015Bci.\r\n\r\n-------- Przekazana wiadomo\u015B\u0107 "
                                              u"--------\r\nTemat: Raport\r\n",
               u"-------- Przekazana"},
              {"attribution without a date", u"Right.\r\nJohn Smith wrote:\r\n> Hi", u"John Smith wrote"},
              {"Apple Mail forward", u"See this.\r\n\r\nBegin forwarded message:\r\n\r\nFrom: John\r\n", u"Begin"},
              {"Apple Mail, Polish", u"Dobrze.\r\n\r\nWiadomo\u015B\u0107 napisana przez Jan Kowalski "
                                     u"<jan@example.pl> w dniu 05.01.2026, o godz. 10:00:\r\n\r\n> Hej",
               u"Wiadomo\u015B\u0107 napisana"},
              {"Apple Mail forward, Polish", u"Prosz\u0119.\r\n\r\nPocz\u0105tek przekazywanej wiadomo\u015Bci:\r\n",
               u"Pocz\u0105tek"},
              {"upper case", u"OK\r\n-----ORIGINAL MESSAGE-----\r\n", u"-----ORIGINAL"},
              {"no reply", u"Hello,\r\nplease see the attachment. From: our side all is fine.\r\nHe wrote: "
                           u"nothing new.\r\n\r\nBest regards\r\nAnna",
               u""},
          });
}

// In HTML bodies the marker is the opening tag of the block that wraps the quote, including a
// style attribute split by CRLF. The last sample holds a bare hr and the word border-top in prose,
// which must not match.
TEST_F(DefaultReplyPatternsTest, HtmlRepliesAndForwards)
{
    // The HTML-body patterns, prepared the same way.
    Check(Patterns(&IReplyTextTemplates::GetHtmlTemplate),
          {
              {"Outlook", u"<html><body><div class=WordSection1><p class=MsoNormal>Thanks<o:p></o:p></p><div>"
                          u"<div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm'>"
                          u"<p class=MsoNormal><b>From:</b> John<br><b>Sent:</b> Monday</p></div></div>",
               u"<div style='border"},
              {"Outlook, Polish, wrapped", u"<p>Dzi\u0119ki</p><div style=\"border:none;border-top:solid\r\n"
                                           u"#B5C4DF 1.0pt;padding:3.0pt 0in 0in 0in\"><p><b>Od:</b> Jan<br>"
                                           u"<b>Wys\u0142ano:</b> poniedzia\u0142ek</p></div>",
               u"<div style=\"border"},
              {"Outlook on the web", u"<div>Sure</div><div id=\"appendonsend\"></div><hr style=\"display:inline-block;"
                                     u"width:98%\" tabindex=\"-1\"><div id=\"divRplyFwdMsg\" dir=\"ltr\"><b>From:</b>",
               u"<div id=\"appendonsend\""},
              {"Outlook on the web, no append marker", u"<div>Sure</div><hr style=\"display:inline-block\" "
                                                       u"tabindex=\"-1\"><div id=\"divRplyFwdMsg\" dir=\"ltr\">",
               u"<hr"},
              {"Outlook 2003", u"<div>Ok</div><div class=OutlookMessageHeader lang=en-us dir=ltr align=left>"
                               u"<hr tabindex=-1><font face=Tahoma size=2><b>From:</b> John",
               u"<div class=Outlook"},
              {"Gmail", u"<div dir=\"ltr\">Yes</div><br><div class=\"gmail_quote gmail_quote_container\">"
                        u"<div dir=\"ltr\" class=\"gmail_attr\">On Mon, Jan 5, 2026 John wrote:<br></div>",
               u"<div class=\"gmail_quote"},
              {"Thunderbird", u"<p>Agreed</p><div class=\"moz-cite-prefix\">On 1/5/2026 John wrote:<br></div>"
                              u"<blockquote type=\"cite\">Hi</blockquote>",
               u"<div class=\"moz-cite"},
              {"Thunderbird forward", u"<p>FYI</p><div class=\"moz-forward-container\">-------- Forwarded Message "
                                      u"--------",
               u"<div class=\"moz-forward"},
              {"Apple Mail", u"<div>Sure</div><div><br><blockquote type=\"cite\"><div>On Jan 5, 2026, John "
                             u"wrote:</div>",
               u"<blockquote"},
              {"Outlook Express, Polish", u"<DIV>Ok</DIV><DIV style=\"FONT: 10pt arial\">----- Oryginalna "
                                          u"wiadomo&#347;&#263; ----- </DIV>",
               u"<DIV style"},
              {"Apple Mail forward", u"<div>See</div><div><br><div>Begin forwarded message:</div>", u"<div><br>"},
              {"no reply", u"<html><body><p>Hello</p><hr><p>Regards, border-top</p></body></html>", u""},
          });
}

TEST_F(DefaultReplyPatternsTest, RtfRepliesAndForwards)
{
    // The RTF-body patterns, prepared the same way.
    Check(Patterns(&IReplyTextTemplates::GetRtfTemplate),
          {
              {"Outlook", u"{\\rtf1\\ansi\\deff0\\pard\\plain Thanks\\par\\par {\\b From:} John Smith "
                          u"[mailto:john@example.com] \\par {\\b Sent:} Monday\\par}",
               u"{\\b From:}"},
              {"Outlook, Polish", u"{\\rtf1\\ansi\\ansicpg1250 Dzi\\'eaki\\par\\par {\\b\\f1 Od:} Jan Kowalski\\par "
                                  u"{\\b\\f1 Wys\\'b3ano:} poniedzia\\'b3ek\\par}",
               u"{\\b\\f1 Od:}"},
              {"plain text reply", u"{\\rtf1\\ansi\\fromtext Thanks\\par\\par -----Original Message-----\\par "
                                   u"From: John\\par Sent: Monday\\par}",
               u"-----Original"},
              {"Polish separator in Unicode escapes", u"{\\rtf1\\ansi Ok\\par -----Wiadomo\\u347?\\u263? "
                                                      u"oryginalna-----\\par Od: Jan\\par}",
               u"-----Wiadomo"},
              {"header without separator", u"{\\rtf1\\ansi Ok\\par\\par Od: Jan Kowalski\\par\r\n"
                                           u"Wys\\'b3ano: poniedzia\\'b3ek\\par}",
               u"Od: Jan"},
              {"encapsulated HTML", u"{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64 <p>}Sure{\\*\\htmltag72 </p>}"
                                    u"{\\*\\htmltag84 <div style='border:none;border-top:solid #E1E1E1 1.0pt;"
                                    u"padding:3.0pt 0cm 0cm 0cm'>}}",
               u"{\\*\\htmltag84 <div"},
              {"no reply", u"{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}\\pard\\plain\\b Hello\\b0\\par "
                           u"From: the team\\par Regards\\par}",
               u""},
          });
}

}  // namespace
}  // namespace SinkTest
