/*
 * Tests CDisclaimerInserter against fake services and a fake message accessor. The fixture builds
 * a processor context holding a fake log and fake reply pattern templates, a disclaimer rule, and
 * template files written to a test folder. Each test runs the inserter, then checks the bodies
 * written back, the write counts and the log lines. Covered are phrase filters on the subject and
 * bodies, pairing of templates with HTML, plain text and RTF bodies, placement at the end or above
 * a reply marker, the only-when-absent check, inline pictures and their event log report,
 * personalisation, and a TNEF message. The last test replays the inputs the inserter fuzzer kept.
 */
#include "processor/CDisclaimerInserter.h"
#include "processor/fuzz/InserterFuzzEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "message/CMessageAccessorTnef.h"
#include "platform/eventlog/EventLog.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Random.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "rules/tests/support/UserRecords.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using TestSupport::FakeLogFile;
using TestSupport::FakeMessageAccessor;
using TestSupport::FakeReplyTextTemplates;
using TestSupport::FakeServicesContainer;
using Lines = std::vector<std::string>;

// UTF-8 byte order mark, written in front of every template file.
constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";

CStringW W(const char16_t* text) { return CStringW(text); }

class CDisclaimerInserterTest : public testing::Test {
protected:
    // Code page 1250 and the seed are fixed, so conversions and any values drawn from Platform's
    // random numbers repeat on every run. The services are registered before the context is made
    // from the container.
    void SetUp() override
    {
        ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
        Platform::Srand(1);
        m_services->AddService(IID_ILogFile, m_log);
        m_services->AddService(IID_IReplyTextTemplates, m_replies);
        m_context = new CProcessorContext(CComPtr<IServicesContainer>(m_services.p));
        // Position 1 puts the footer at the end of the body and 0 above the reply marker.
        // OnlyWhenAbsent 0 inserts without searching. Level 0 keeps only the basic log lines.
        m_rule->SetReplyPosition(1);
        m_rule->SetOnlyWhenAbsent(0);
        m_log->SetLevel(0);
    }

    void TextTemplate(const std::string& utf8)
    {
        // Write returns the file's path, and the rule keeps it as the text template path.
        m_rule->SetTextTemplatePath(CStringA(m_folder.Write("footer.txt", kUtf8Mark + utf8).c_str()));
    }
    void HtmlTemplate(const std::string& utf8)
    {
        m_rule->SetHtmlTemplatePath(CStringA(m_folder.Write("footer.htm", kUtf8Mark + utf8).c_str()));
    }
    // Enables the filter collection and appends one phrase. searchIn chooses subject, bodies or
    // both; remove says whether the phrase is also cut out when found.
    void AddFilter(const char* phrase, int searchIn, bool remove)
    {
        const CRefCountPtr<CContentFilterCollection> filters = m_rule->GetContentFilters();
        filters->SetEnabled(true);
        filters->push_back(CRefCountPtr<CContentFilter>(new CContentFilter(CStringA(phrase), searchIn, remove)));
    }

    // A new inserter per call, so each call sees the current m_message and rule.
    CDisclaimerInserter Inserter() { return CDisclaimerInserter(m_context, m_message, m_rule.Get()); }
    void Insert() { Inserter().Insert(); }

    // "I " or "E " and the text of every line written at the log's level.
    Lines Written() const
    {
        Lines lines;
        for (const FakeLogFile::Line& line : m_log->AllLines()) {
            if (line.level <= m_log->GetLevel())
                lines.push_back((line.error ? "E " : "I ") + line.text);
        }
        return lines;
    }

    TestFolder m_folder;
    CComPtr<FakeLogFile> m_log{new FakeLogFile};
    CComPtr<FakeReplyTextTemplates> m_replies{new FakeReplyTextTemplates};
    CComPtr<FakeServicesContainer> m_services{new FakeServicesContainer};
    // Replaced per case in BodiesAndTemplatesPairUp, which resets its write counters.
    CRefCountPtr<FakeMessageAccessor> m_message{new FakeMessageAccessor};
    CRefCountPtr<CRuleDescDisclaimer> m_rule{new CRuleDescDisclaimer};
    CRefCountPtr<CProcessorContext> m_context;
};

TEST_F(CDisclaimerInserterTest, NeedsTheReplyPatternService)
{
    m_services->RemoveService(IID_IReplyTextTemplates);
    const CRefCountPtr<CProcessorContext> context(new CProcessorContext(CComPtr<IServicesContainer>(m_services.p)));
    const CRefCountPtr<CProcessorContext> bare(new CProcessorContext(nullptr));
    // The check holds whether the container lacks the service or there is no container at all: the
    // constructor throws KvExceptionText.
    for (const auto& c : {context, bare}) {
        try {
            CDisclaimerInserter inserter(c, m_message, m_rule.Get());
            // Reached only if the constructor returned.
            FAIL() << "no error raised";
        } catch (const Error::KvExceptionText& e) {
            EXPECT_EQ(e.GetText(), CStringA("Fatal error. Reply text templates object not provided."));
            EXPECT_EQ(e.GetSourceFile(), CStringA("DisclaimerInserter"));
        }
    }
}

// Matching ignores ASCII case only ("ÉCOLE" is not found). The result is 1 or 0, not a count:
// "aXa-axa-AXA" gives 1 with all three removed. Removal goes left to right without overlaps, so
// "aaa" minus "aa" leaves "a". An empty phrase or an empty text finds nothing.
TEST_F(CDisclaimerInserterTest, FindAndRemovePhrase)
{
    const struct {
        const char16_t* text;
        const char16_t* phrase;
        bool remove;
        int found;
        const char16_t* after;
    } cases[] = {
        {u"Offer CONFIDENTIAL inside", u"confidential", true, 1, u"Offer  inside"},
        {u"Offer CONFIDENTIAL inside", u"confidential", false, 1, u"Offer CONFIDENTIAL inside"},
        {u"aXa-axa-AXA", u"axa", true, 1, u"--"},
        {u"aaa", u"aa", true, 1, u"a"},
        {u"notconfidentially", u"Confidential", true, 1, u"notly"},
        {u"ÉCOLE", u"école", true, 0, u"ÉCOLE"},
        {u"anything", u"", true, 0, u"anything"},
        {u"", u"x", true, 0, u""},
    };
    for (const auto& c : cases) {
        CStringW text(c.text);
        EXPECT_EQ(CDisclaimerInserter::FindAndRemovePhrase(text, W(c.phrase), c.remove), c.found)
            << CStringA(W(c.text));
        EXPECT_EQ(text, W(c.after)) << CStringA(W(c.text));
    }
}

TEST_F(CDisclaimerInserterTest, SubjectFilters)
{
    m_message->subject = W(u"Offer NOSIG inside");
    {
        // Switched off: the subject is not even read.
        AddFilter("nosig", CContentFilter::kSubject, true);
        m_rule->GetContentFilters()->SetEnabled(false);
        // With the collection disabled, the subject is never read and nothing is logged.
        EXPECT_EQ(Inserter().ApplySubjectFilters(), 0);
        EXPECT_EQ(m_message->subjectReads, 0);
        EXPECT_TRUE(Written().empty());
    }
    // The "nosig" filter from the block above is still in the collection, so three filters run:
    // "nosig" is found and removed, the body-only "inside" is skipped, and "offer" is found but
    // kept. The result is 1 and the subject is written once.
    m_rule->GetContentFilters()->SetEnabled(true);
    AddFilter("inside", CContentFilter::kBody, true);              // bodies only: no effect
    AddFilter("offer", CContentFilter::kSubjectAndBody, false);   // found, kept
    EXPECT_EQ(Inserter().ApplySubjectFilters(), 1);
    EXPECT_EQ(m_message->subject, W(u"Offer  inside"));
    EXPECT_EQ(m_message->subjectWrites, 1);
    EXPECT_EQ(Written(), (Lines{"I The message subject contains phrases 'nosig' disabling the disclaimer.",
                                "I \tThe phrase 'nosig' has been removed from the message subject.",
                                "I The message subject contains phrases 'offer' disabling the disclaimer."}));
}

TEST_F(CDisclaimerInserterTest, SubjectSetterFailureIsLogged)
{
    m_message->subject = W(u"x NOSIG");
    // The failed set is logged with its HRESULT in hex, and the phrase still counts as found.
    m_message->setResult = E_FAIL;
    AddFilter("nosig", CContentFilter::kSubject, true);
    EXPECT_EQ(Inserter().ApplySubjectFilters(), 1);
    EXPECT_EQ(Written().back(), "E Failed to set subject (0x80004005).");
}

TEST_F(CDisclaimerInserterTest, BodiesAndTemplatesPairUp)
{
    // Each case chooses which bodies exist and which template paths are set. The text template
    // serves the plain text and RTF bodies, while an HTML body takes only the HTML template.
    TextTemplate("Text footer");
    HtmlTemplate("<p>Html footer</p>");
    const struct {
        const char* name;
        bool html, text, rtf;
        bool textPath, htmlPath;
        bool htmlChanged, textChanged, rtfChanged;
    } cases[] = {
        {"all bodies, both templates", true, true, true, true, true, true, true, true},
        {"HTML template only, text body only", false, true, false, false, true, false, false, false},
        {"text template only, HTML body only", true, false, false, true, false, false, false, false},
        {"text template, RTF body", false, false, true, true, false, false, false, true},
        {"HTML template never goes to RTF", false, false, true, false, true, false, false, false},
    };
    const CStringA textPath = m_rule->GetTextTemplatePath();
    const CStringA htmlPath = m_rule->GetHtmlTemplatePath();
    for (const auto& c : cases) {
        // A fresh message per case, so the write counts start at zero.
        m_message = new FakeMessageAccessor;
        if (c.html)
            m_message->html = W(u"<p>Hi</p>");
        if (c.text)
            m_message->text = W(u"Hi");
        if (c.rtf)
            m_message->rtf = W(u"{\\rtf1 Hi}");
        // Clearing a path stands for a rule without that template.
        m_rule->SetTextTemplatePath(c.textPath ? textPath : CStringA());
        m_rule->SetHtmlTemplatePath(c.htmlPath ? htmlPath : CStringA());
        const size_t before = m_log->AllLines().size();
        Insert();
        EXPECT_EQ(m_message->htmlWrites, c.htmlChanged ? 1 : 0) << c.name;
        EXPECT_EQ(m_message->textWrites, c.textChanged ? 1 : 0) << c.name;
        EXPECT_EQ(m_message->rtfWrites, c.rtfChanged ? 1 : 0) << c.name;
        // When no body changes, the only line written is the empty one the inserter logs first.
        if (!c.htmlChanged && !c.textChanged && !c.rtfChanged) {
            EXPECT_EQ(m_log->AllLines().size(), before + 1) << c.name << ": only the empty line";
        }
    }
    // Plain text goes first on a message with both bodies.
    const Lines lines = Written();
    EXPECT_EQ(lines[0], "I ");
    EXPECT_EQ(lines[1], "I Plain text disclaimer inserted.");
    EXPECT_EQ(lines[2], "I RTF disclaimer inserted.");
    EXPECT_EQ(lines[3], "I HTML disclaimer inserted.");
}

TEST_F(CDisclaimerInserterTest, MissingTemplateFiles)
{
    m_rule->SetTextTemplatePath(CStringA(m_folder.Path("gone.txt").c_str()));
    m_rule->SetHtmlTemplatePath(CStringA(m_folder.Path("gone.htm").c_str()));
    // The RTF body needs the text template and the HTML body the HTML one. Each run logs the empty
    // line, then the missing file of the template that body needs.
    m_message->rtf = W(u"{\\rtf1 Hi}");
    Insert();
    // Drops the RTF body, so the second run has an HTML body only.
    m_message->rtf.reset();
    m_message->html = W(u"<p>Hi</p>");
    Insert();
    EXPECT_EQ(Written(), (Lines{"I ", "E Plain text disclaimer file '" + m_folder.Path("gone.txt") + "' doesn't exist.",
                                "I ", "E Html disclaimer file '" + m_folder.Path("gone.htm") + "' doesn't exist."}));
}

TEST_F(CDisclaimerInserterTest, PhrasesSuppressWhereTheyAreFound)
{
    TextTemplate("Text footer");
    HtmlTemplate("<p>Html footer</p>");
    AddFilter("secret", CContentFilter::kBody, true);
    m_message->html = W(u"<p>SECRET a Secret b</p><!--secret-->");
    m_message->text = W(u"Plain body");
    // The phrase is matched in the raw HTML, so even the one inside the comment is removed.
    Insert();
    // Removed from the HTML body, written back once, no footer there...
    EXPECT_EQ(*m_message->html, W(u"<p> a  b</p><!---->"));
    EXPECT_EQ(m_message->htmlWrites, 1);
    // ... while the text body, without the phrase, gets its footer.
    EXPECT_EQ(*m_message->text, W(u"Plain body\r\nText footer\r\n"));
    // Plain text is handled before HTML. The phrase lines name the body kind in which the phrase
    // was found.
    EXPECT_EQ(Written(), (Lines{"I ", "I Plain text disclaimer inserted.",
                                "I The message text (HTML) contains phrases 'secret' disabling the disclaimer.",
                                "I \tThe phrase 'secret' has been removed from the message text."}));
}

TEST_F(CDisclaimerInserterTest, SubjectPhraseSuppressesEveryBodyButBodyPhrasesAreStillRemoved)
{
    TextTemplate("Text footer");
    HtmlTemplate("<p>Html footer</p>");
    // The subject phrase is found but not removed and stops the footer in every body. The body
    // phrase with remove set is still cut out of the HTML and RTF bodies. Its brackets are taken
    // as plain characters.
    AddFilter("nosig", CContentFilter::kSubject, false);
    AddFilter("[draft]", CContentFilter::kBody, true);
    m_message->subject = W(u"NOSIG please");
    m_message->html = W(u"<p>[DRAFT] Hi</p>");
    m_message->text = W(u"Hi");
    m_message->rtf = W(u"{\\rtf1 [draft]Hi}");
    Insert();
    EXPECT_EQ(*m_message->html, W(u"<p> Hi</p>"));
    EXPECT_EQ(*m_message->text, W(u"Hi"));
    EXPECT_EQ(*m_message->rtf, W(u"{\\rtf1 Hi}"));
    // The text body has no "[draft]" and gets no footer, so it is never written.
    EXPECT_EQ(m_message->textWrites, 0);
    const Lines lines = Written();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "I The message text (Plain Text) contains phrases '[draft]' disabling the disclaimer."),
              lines.end());
}

TEST_F(CDisclaimerInserterTest, HtmlPlacement)
{
    // Only the template's body content is inserted, with its trailing white space trimmed. Before
    // a closing tag a "<br>" follows it. Every result ends in CR LF, and the fake accessor puts
    // htmlMark in front of each inserted footer.
    HtmlTemplate("<html><body><p>Footer</p>  \r\n</body></html>");
    m_message->htmlMark = W(u"[c]");
    const struct {
        const char* name;
        int replyPosition;
        const char16_t* patterns;
        bool missingPatternFile;
        const char16_t* body;
        const char16_t* expected;
        // Only a prefix is compared, because the error text goes on with further detail.
        const char* logged;  // the error line, or ""
    } cases[] = {
        {"before a closing tag in capitals", 1, u"", false, u"<html><body>Hi</BODY></html>",
         u"<html><body>Hi[c]<p>Footer</p><br></BODY></html>\r\n", ""},
        {"no closing body tag", 1, u"", false, u"<p>Hi</p>", u"<p>Hi</p>[c]<p>Footer</p>\r\n", ""},
        {"above the reply marker", 0, u"<div id=\"?reply\"?\r\n", false,
         u"<body><p>A</p><div id=\"reply\">Q</div></body>", u"<body><p>A</p>[c]<p>Footer</p><br><div id=\"reply\">Q</div></body>\r\n",
         ""},
        {"no marker: before the closing tag", 0, u"<div id=reply>", false, u"<body><p>A</p></body>",
         u"<body><p>A</p>[c]<p>Footer</p><br></body>\r\n", ""},
        {"empty pattern file", 0, u"\r\n", false, u"<body>A</body>", u"<body>A[c]<p>Footer</p><br></body>\r\n",
         "E Error while searching for end of reply text. Reply markers regex data is empty. "},
        {"pattern file missing", 0, u"", true, u"<body>A</body>", u"<body>A[c]<p>Footer</p><br></body>\r\n",
         "E Error while searching for end of reply text. "},
        {"first closing body tag wins", 1, u"", false, u"<body>A<blockquote><body>B</body></blockquote></body>",
         u"<body>A<blockquote><body>B[c]<p>Footer</p><br></body></blockquote></body>\r\n", ""},
    };
    // Cases share the fixture: position, patterns and body are set anew each time.
    for (const auto& c : cases) {
        m_rule->SetReplyPosition(c.replyPosition);
        m_replies->html = c.patterns;
        m_replies->missingFile = c.missingPatternFile;
        m_message->html = W(c.body);
        const size_t before = m_log->AllLines().size();
        // Every case inserts. A marker that is missing, empty or unreadable falls back to the
        // first closing body tag, which may sit inside a quoted block.
        EXPECT_TRUE(Inserter().InsertHtml(0)) << c.name;
        EXPECT_EQ(*m_message->html, W(c.expected)) << c.name;
        std::string errors;
        for (size_t i = before; i < m_log->AllLines().size(); ++i) {
            if (m_log->AllLines()[i].error)
                errors += "E " + m_log->AllLines()[i].text;
        }
        EXPECT_EQ(errors.substr(0, std::string(c.logged).size()), c.logged) << c.name;
        // No error line where none is expected.
        EXPECT_EQ(errors.empty(), std::string(c.logged).empty()) << c.name;
    }
}

TEST_F(CDisclaimerInserterTest, HtmlReplyMarkersThatOverwhelmTheLibraryFallBackToTheEnd)
{
    HtmlTemplate("<p>Footer</p>");
    m_rule->SetReplyPosition(0);
    // A pattern whose search does not finish on 60 'a's. The search reports failure, and the
    // footer goes before the closing tag as when no marker is found.
    m_replies->html = u"(a+)+b";
    m_message->html = W((std::u16string(60, u'a') + u"</body>").c_str());
    EXPECT_TRUE(Inserter().InsertHtml(0));
    EXPECT_EQ(*m_message->html, W((std::u16string(60, u'a') + u"<p>Footer</p><br></body>\r\n").c_str()));
    EXPECT_EQ(Written()[0].rfind("E Error while searching for end of reply text. Failed to search regex data. ", 0), 0u);
}

TEST_F(CDisclaimerInserterTest, HtmlOnlyWhenAbsent)
{
    // The footer uses &nbsp;, while the body uses &#160;, other tags and a line break inside a
    // blockquote. The HTML finder still sees it, so nothing is inserted and InsertHtml returns
    // false.
    HtmlTemplate("<p>Karvelo&nbsp;Sp. z o.o.</p>");
    m_rule->SetOnlyWhenAbsent(1);
    const CStringW body(u"<div>Re</div><blockquote><P class=x>Karvelo&#160;Sp. z\r\n o.o.</P></blockquote>");
    m_message->html = body;
    EXPECT_FALSE(Inserter().InsertHtml(0));
    EXPECT_EQ(*m_message->html, body);
    EXPECT_EQ(Written(), (Lines{"I HTML disclaimer already exists in the message body."}));

    // A search that fails never stops the insertion.
    m_message->failHtmlUnicode = true;
    EXPECT_TRUE(Inserter().InsertHtml(0));
    EXPECT_EQ(Written()[1], "E Unknown error while searching for the HTML disclaimer in the message body.");
}

TEST_F(CDisclaimerInserterTest, HtmlSetterFailureAttachesNothing)
{
    m_folder.Write("logo.gif", "GIF89a");
    HtmlTemplate("<p><img src=\"logo.gif\">Footer</p>");
    m_message->html = W(u"<p>Hi</p>");
    // Nothing is attached when setting the body fails, so pictures are added only once the new
    // body is in place.
    m_message->setResult = E_FAIL;
    EXPECT_FALSE(Inserter().InsertHtml(0));
    EXPECT_TRUE(m_message->attached.empty());
    EXPECT_EQ(Written().back(), "E Failed to set HTML body (0x80004005).");
}

TEST_F(CDisclaimerInserterTest, HtmlPictures)
{
    m_folder.Write("logo.gif", "GIF89a");
    m_folder.Write("stamp.png", "PNG");
    // Pictures come from a background attribute and from img tags in either quoting. The same logo
    // is used twice, and one file does not exist.
    HtmlTemplate("<table background=\"stamp.png\"><tr><td><img src=\"logo.gif\"></td>"
                 "<td><IMG SRC='logo.gif'></td><td><img src=\"missing.gif\"></td></tr></table>");
    m_message->html = W(u"<body>Hi</body>");
    // The fake accessor refuses to attach this picture.
    m_message->failingPictures.push_back(W(u"stamp.png"));
    std::vector<Platform::ReportedEvent> events;
    const Platform::EventReportHook previous =
        Platform::SetEventReportHookForTests([&](const Platform::ReportedEvent& event) { events.push_back(event); });
    const bool inserted = Inserter().InsertHtml(0);
    Platform::SetEventReportHookForTests(previous);
    ASSERT_TRUE(inserted);

    // Each picture found is attached once, under the id the body refers to
    // (a picture used twice has two ids); the one that cannot be attached is
    // logged and the next one tried.
    ASSERT_EQ(m_message->attached.size(), 2u);
    EXPECT_NE(m_message->attached[0].second, m_message->attached[1].second);
    const std::u16string& body = m_message->html->str();
    for (const auto& [path, contentId] : m_message->attached) {
        EXPECT_EQ(path.Right(9), W(u"/logo.gif"));
        const std::u16string reference = u"\"cid:" + contentId.str() + u"\"";
        const size_t at = body.find(reference);
        ASSERT_NE(at, std::u16string::npos);
        // Each id is referenced exactly once in the body.
        EXPECT_EQ(body.find(reference, at + 1), std::u16string::npos);
    }

    const std::string header =
        "Some images contained in your disclaimer template cannot be found or are not accessible. Please make sure, "
        "that user 'Local Service' can access following files:";
    const Lines lines = Written();
    // In order: the refused attachment, the header, the missing file, and the success line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("E Failed to to attach inline image: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("stamp.png - stamp"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), ".png. ") << lines[0];
    EXPECT_EQ(lines[1], "E " + header);
    EXPECT_EQ(lines[2].rfind("E missing.gif: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "I HTML disclaimer inserted.");

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, "Karvelo Ordanza");
    EXPECT_EQ(events[0].type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(events[0].category, 1);
    EXPECT_EQ(events[0].eventId, 1000u);
    ASSERT_EQ(events[0].strings.size(), 1u);
    // One warning event carries the header and each missing-file line without its "E " prefix,
    // every one followed by CR LF.
    EXPECT_EQ(events[0].strings[0], header + "\r\n" + lines[2].substr(2) + "\r\n");
}

TEST_F(CDisclaimerInserterTest, TemplateReadLinesAreDetailed)
{
    TextTemplate("Text footer");
    HtmlTemplate("<p>Html footer</p>");
    m_message->text = W(u"Hi");
    m_message->html = W(u"Hi");
    m_message->rtf = W(u"{\\rtf1 Hi}");
    Insert();
    // Only the "read from file" lines are written at level 1; all others are at level 0.
    for (const FakeLogFile::Line& line : m_log->AllLines()) {
        if (line.text.find("disclaimer read from file") != std::string::npos)
            EXPECT_EQ(line.level, 1) << line.text;
        else
            EXPECT_EQ(line.level, 0) << line.text;
    }
    m_log->SetLevel(1);
    const Lines lines = Written();
    // The RTF body's footer is read from the text template.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "I RTF disclaimer read from file '" + m_folder.Path("footer.txt") + "'"),
              lines.end());
}

TEST_F(CDisclaimerInserterTest, PlainTextPlacement)
{
    // Trailing blanks on a line and trailing empty lines are dropped from the template. A CR LF
    // always comes before the footer, even in an empty body, and the result ends in CR LF.
    TextTemplate("Best regards\r\nJan  \r\n\r\n");
    m_message->textMark = W(u"[c]");
    const struct {
        const char* name;
        int replyPosition;
        const char16_t* body;
        const char16_t* expected;
    } cases[] = {
        {"at the end", 1, u"Hello", u"Hello\r\n[c]Best regards\r\nJan\r\n"},
        {"empty body", 1, u"", u"\r\n[c]Best regards\r\nJan\r\n"},
        {"above the quoted part", 0, u"Hi\r\n\r\n-----Original Message-----\r\nOld",
         u"Hi\r\n\r\n[c]Best regards\r\nJan\r\n-----Original Message-----\r\nOld\r\n"},
        {"no marker", 0, u"Hi", u"Hi\r\n[c]Best regards\r\nJan\r\n"},
    };
    // A regex for the text body's reply marker, used only by the cases with position 0. The footer
    // goes before the matched line, and with no match it goes at the end.
    m_replies->text = u"^-+Original Message-+\r\n";
    for (const auto& c : cases) {
        m_rule->SetReplyPosition(c.replyPosition);
        m_message->text = W(c.body);
        EXPECT_TRUE(Inserter().InsertPlainText(0)) << c.name;
        EXPECT_EQ(*m_message->text, W(c.expected)) << c.name;
    }
}

TEST_F(CDisclaimerInserterTest, PlainTextEmptyFooterAndOnlyWhenAbsent)
{
    // A footer that personalisation leaves blank.
    TextTemplate("[Mobile]\r\n  \r\n");
    m_message->text = W(u"Hi");
    EXPECT_FALSE(Inserter().InsertPlainText(0));
    EXPECT_EQ(Written(), (Lines{"I Plain text disclaimer file is empty."}));
    EXPECT_EQ(m_message->textWrites, 0);

    TextTemplate("Karvelo Sp. z o.o.\r\nul. Długa 5, Gdańsk");
    m_rule->SetOnlyWhenAbsent(1);
    // The footer is re-wrapped and quoted in the body, yet it is found, so the body is left as it
    // was.
    const CStringW quoted(u"Sure.\r\n\r\n> Hi\r\n> Karvelo Sp. z o.o. ul.\r\n>   Długa 5, Gdańsk\r\n");
    m_message->text = quoted;
    EXPECT_FALSE(Inserter().InsertPlainText(0));
    EXPECT_EQ(*m_message->text, quoted);
    EXPECT_EQ(Written().back(), "I Plain text disclaimer already exists in the message body.");

    // The search takes the footer as it reads in the body's character set.
    m_message->searchMark = W(u"[as in the body]");
    EXPECT_TRUE(Inserter().InsertPlainText(0));
}

TEST_F(CDisclaimerInserterTest, PlainTextSetterFailure)
{
    TextTemplate("F");
    m_message->text = W(u"Hi");
    // The HRESULT is logged in hex, as 0x80070005.
    m_message->setResult = E_ACCESSDENIED;
    EXPECT_FALSE(Inserter().InsertPlainText(0));
    EXPECT_EQ(Written().back(), "E Failed to set plain text body (0x80070005).");
}

TEST_F(CDisclaimerInserterTest, RtfPlacement)
{
    TextTemplate("Best regards");
    // rtfMark goes in front of each inserted footer. The reply pattern's doubled backslashes match
    // the literal control words "\b From:\b0".
    m_message->rtfMark = W(u"\\par ");
    m_replies->rtf = u"\\\\b From:\\\\b0";
    const struct {
        const char* name;
        int replyPosition;
        const char16_t* body;
        const char16_t* expected;  // null: no change
    } cases[] = {
        {"before the last brace", 1, u"{\\rtf1 Hi\\par}", u"{\\rtf1 Hi\\par\\par Best regards\r\n}"},
        {"above the quoted part", 0, u"{\\rtf1 Hi\\par\\b From:\\b0 Jan\\par}",
         u"{\\rtf1 Hi\\par\\par Best regards\r\n\\b From:\\b0 Jan\\par}"},
        {"no marker: before the last brace", 0, u"{\\rtf1 Hi}", u"{\\rtf1 Hi\\par Best regards\r\n}"},
        {"no closing brace", 1, u"\\rtf1 Hi", nullptr},
        {"only a brace at the start", 1, u"}\\rtf1 Hi", nullptr},
        {"marker at index 0", 0, u"\\b From:\\b0 x}", nullptr},
    };
    // The footer goes before the marker or else before the last '}'. Without a closing brace after
    // index 0, or with the marker at index 0, the body is unchanged, InsertRtf returns false, and
    // one failure line is logged.
    for (const auto& c : cases) {
        m_rule->SetReplyPosition(c.replyPosition);
        m_message->rtf = W(c.body);
        const size_t before = Written().size();
        EXPECT_EQ(Inserter().InsertRtf(0), c.expected != nullptr) << c.name;
        EXPECT_EQ(*m_message->rtf, W(c.expected ? c.expected : c.body)) << c.name;
        const Lines lines = Written();
        ASSERT_EQ(lines.size(), before + 1) << c.name;
        EXPECT_EQ(lines.back(), c.expected ? "I RTF disclaimer inserted." : "I Failed to find end of rtf message.")
            << c.name;
    }
}

TEST_F(CDisclaimerInserterTest, RtfOnlyWhenAbsentLooksAtEachBodyOnItsOwn)
{
    TextTemplate("Karvelo Sp. z o.o.\r\nul. Długa 5");
    m_rule->SetOnlyWhenAbsent(1);
    // The RTF body holds the footer through a charset 238 font and an escape, so only the plain
    // text body, which lacks it, gets the footer.
    const CStringW rtf(u"{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0 Hi\\par Karvelo Sp. z o.o.\\par "
                       u"ul. D\\'b3uga 5\\par}");
    m_message->rtf = rtf;
    m_message->text = W(u"Hi");
    Insert();
    EXPECT_EQ(*m_message->rtf, rtf);
    EXPECT_EQ(*m_message->text, W(u"Hi\r\nKarvelo Sp. z o.o.\r\nul. Długa 5\r\n"));
    EXPECT_EQ(Written(), (Lines{"I ", "I Plain text disclaimer inserted.",
                                "I RTF disclaimer already exists in the message body."}));
}

TEST_F(CDisclaimerInserterTest, PersonalisedForTheSender)
{
    // A fake directory cache with one user record. Loading the sender's data from it supplies the
    // value for "[First name]".
    CComPtr<TestSupport::FakeResultsetCache> cache(new TestSupport::FakeResultsetCache);
    TestSupport::PutUserRecord(*cache, "jan@example.com", {{"givenName", {u"Jan"}}});
    m_context->CreateSenderAdData("jan@example.com", CStringW())->Load(CComPtr<IADQueryResultsetCache>(cache.p), nullptr);
    TextTemplate("Regards, [First name]");
    m_message->text = W(u"Hi");
    Insert();
    EXPECT_EQ(*m_message->text, W(u"Hi\r\nRegards, Jan\r\n"));
}

TEST_F(CDisclaimerInserterTest, TnefMessage)
{
    // The TNEF accessor: HTML bytes in code page 1250, RTF text.
    m_folder.Write("logo.gif", "GIF89a");
    TextTemplate("Pozdrawiam, Łukasz");
    HtmlTemplate("<p>Pozdrawiam, Łukasz<img src=\"logo.gif\"></p>");
    CRefCountPtr<CMessageAccessorTnef> tnef(new CMessageAccessorTnef(W(u"Subject"), 1250));
    // The HTML bytes are in code page 1250, and an RTF body is given. There is no plain text body,
    // so IsTextChanged must stay false.
    tnef->LoadHtmlBody(CStringA("<html><body>Cze\xB6\xE6</body></html>"));
    tnef->LoadRtfBody(CStringA("{\\rtf1 Hi\\par}"));
    CDisclaimerInserter(m_context, CRefCountPtr<IMessageAccessor>(tnef.Get()), m_rule.Get()).Insert();

    EXPECT_TRUE(tnef->IsHtmlChanged());
    EXPECT_TRUE(tnef->IsRtfChanged());
    EXPECT_FALSE(tnef->IsTextChanged());
    const std::string html(tnef->GetHtmlBytes().GetString());
    const std::string end = "\"></p><br></body></html>\r\n";
    // A letter outside code page 1250 is written as a hexadecimal character reference. The
    // picture's src becomes a "cid:" reference.
    EXPECT_EQ(html.rfind("<html><body>Cze\xB6\xE6<p>Pozdrawiam, &#x0141;ukasz<img src=\"cid:logo", 0), 0u) << html;
    ASSERT_GT(html.size(), end.size());
    EXPECT_EQ(html.substr(html.size() - end.size()), end) << html;
    EXPECT_EQ(tnef->GetRtfBody(), W(u"{\\rtf1 Hi\\par\\par\\plain\\fs20 Pozdrawiam, \\u321?ukasz\r\n}"));
    std::vector<CMessageAccessorTnef::InlineAttachment> pictures;
    tnef->AppendInlineAttachments(pictures);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].first.Right(9), W(u"/logo.gif"));
}

// Inputs the inserter fuzzer keeps (hostile bodies, reply markers of each
// kind, bodies the inserter declines): each must take the footer with the
// body kept, or be left as it was.
TEST(CDisclaimerInserterFuzz, KeptInputs)
{
    // Each file in the folder is one kept input, passed whole to the fuzzer's own check.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz-inserter")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(InserterFuzz::FooterGoesInWithTheBodyKept(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                              bytes.size()))
            << entry.path();
    }
}

}  // namespace
