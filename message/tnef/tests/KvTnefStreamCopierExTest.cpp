/*
 * Tests KvTnefStreamCopierEx, which copies a TNEF stream and lets a footer-inserter callback
 * change the message through an accessor: HTML and RTF bodies, subject and inline pictures.
 * Helpers build streams from little-endian property lists, run the copier with a FakeRule and a
 * TestContext, and split the output back into records, checking each checksum. The cases cover
 * system messages, HTML made from plain text and the code page it is written in, and the context's
 * size limit across HTML, RTF and plain text. They also cover written-back bodies and subject,
 * picture attachments byte for byte, and what the tnef and ytnefprint tools read from the output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/KvException.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefStreamCopierEx.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/PlainTextHtml.h"
#include "message/tnef/tests/TnefTestContext.h"
#include "message/tnef/tests/TnefTestSupport.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"

using namespace TnefTest;

namespace {

// A long property that plays no part in the rewrite, used as filler that must come through
// unchanged.
constexpr WORD kPriority = 0x0026;

// A property list in the stream's encoding.
class PropertyList {
public:
    PropertyList& Unicode(WORD id, const std::u16string& text)
    {
        Bytes bytes;
        // Each UTF-16 unit is written low byte first, and a terminating zero unit is added, so
        // u"x" gives 4 bytes.
        for (char16_t c : text + u'\0')
            bytes.insert(bytes.end(), {BYTE(c), BYTE(c >> 8)});
        return Counted(PT_UNICODE, id, bytes);
    }
    // The text is stored with a terminating zero, so "Offer" gives 6 bytes and needs 2 bytes of
    // padding.
    PropertyList& String8(WORD id, const std::string& text)
    {
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        return Counted(PT_STRING8, id, bytes);
    }
    PropertyList& Binary(WORD id, const Bytes& bytes) { return Counted(PT_BINARY, id, bytes); }
    // A long is written inline: type, id and value, with no value count or byte length.
    PropertyList& Long(WORD id, DWORD value)
    {
        m_body.U16(PT_LONG).U16(id).U32(value);
        ++m_count;
        return *this;
    }
    // The property count comes first, followed by the properties in the order they were added.
    Bytes bytes() const
    {
        ByteWriter list;
        list.U32(m_count).Append(m_body.bytes());
        return list.bytes();
    }

private:
    PropertyList& Counted(WORD type, WORD id, const Bytes& bytes)
    {
        // Writes one value with its count and byte length, padded to a multiple of 4. The outer %
        // 4 makes an aligned length get 0 bytes of padding rather than 4; for 6 bytes, (4 - 2) % 4
        // = 2.
        m_body.U16(type).U16(id).U32(1).U32(DWORD(bytes.size())).Append(bytes).Zeros((4 - bytes.size() % 4) % 4);
        ++m_count;
        return *this;
    }
    ByteWriter m_body;
    DWORD m_count = 0;
};

struct Record {
    BYTE level;
    DWORD id;
    Bytes data;
};

// The records after signature and key; a record cut short fails the test.
std::vector<Record> Records(const Bytes& stream)
{
    std::vector<Record> records;
    size_t pos = 6;
    while (pos < stream.size()) {
        if (stream.size() - pos < 11) {
            ADD_FAILURE() << "record cut short at " << pos;
            break;
        }
        Record record{
            stream[pos],
            DWORD(stream[pos + 1] | stream[pos + 2] << 8 | stream[pos + 3] << 16 | DWORD(stream[pos + 4]) << 24),
            {}};
        const size_t n = stream[pos + 5] | stream[pos + 6] << 8 | stream[pos + 7] << 16 | size_t(stream[pos + 8]) << 24;
        record.data.assign(stream.begin() + long(pos + 9), stream.begin() + long(pos + 9 + n));
        // Each record's checksum must match its data, so a copier that changes data but not the
        // checksum fails here.
        EXPECT_EQ(stream[pos + 9 + n] | stream[pos + 10 + n] << 8, Checksum(record.data));
        records.push_back(std::move(record));
        pos += 11 + n;
    }
    return records;
}

KvTnefAttribMapiProps ListOf(const Bytes& data)
{
    return KvTnefAttribMapiProps(new KvTnefRawData(data.data(), DWORD(data.size())));
}

// Returns empty bytes when the content holds no bytes, so callers can compare without checking for
// null.
Bytes BytesOf(const CRefCountPtr<CMapiPropertyValue>& property)
{
    const CRefCountPtr<KvTnefRawData> bytes = property->GetContent()->GetBytes();
    return bytes ? Bytes(bytes->GetData(), bytes->GetData() + bytes->GetSize()) : Bytes();
}

std::string TextOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes version and code page records, then the message's property list. Each attachment number
// gets a rendering record of 14 zero bytes and an attachment list that holds only PR_ATTACH_NUM.
Bytes MessageStream(const PropertyList& properties, const std::vector<DWORD>& attachmentNumbers = {})
{
    TnefBuilder stream;
    stream.Version().Codepage().Record(TnefLevelMessage, attMAPIProps, properties.bytes());
    for (DWORD number : attachmentNumbers) {
        stream.Record(TnefLevelAttachment, attAttachRenddata, Bytes(14, 0));
        stream.Record(TnefLevelAttachment, attAttachment, PropertyList().Long(PR_ATTACH_NUM, number).bytes());
    }
    return stream.bytes();
}

// What the footer inserter of a rule does, in small: footers before the end
// of the HTML and RTF bodies, a subject tag, pictures.
struct FakeRule {
    bool html = true;
    bool rtf = true;
    std::u16string subjectTag;
    std::vector<std::pair<std::u16string, std::u16string>> pictures; // path, Content-ID
    int calls = 0;

    // The lambda captures this, so the FakeRule must outlive the copier. calls counts invocations,
    // and 0 shows that the copier refused or aborted before calling the rule.
    KvTnefStreamCopierEx::FooterInserter Inserter()
    {
        return [this](const CRefCountPtr<IMessageAccessor>& accessor) {
            ++calls;
            if (html && accessor->HasHtmlBody()) {
                CStringW body = accessor->GetHtmlBody();
                const int end = body.Find(u"</body>");
                // The HTML footer goes before "</body>", or at the end when there is none.
                body.Insert(end < 0 ? body.GetLength() : end, u"<p>HTML FOOTER</p>");
                accessor->SetHtmlBody(body);
            }
            if (rtf && accessor->HasRtfBody()) {
                CStringW body = accessor->GetRtfBody();
                // The RTF footer goes before the last closing brace.
                body.Insert(body.ReverseFind(u'}'), u"\\par RTF FOOTER");
                accessor->SetRtfBody(body);
            }
            if (!subjectTag.empty())
                accessor->SetSubject(accessor->GetSubject() + CStringW(subjectTag.c_str()));
            for (const auto& [path, contentId] : pictures)
                accessor->AddInlineAttachment(path.c_str(), contentId.c_str());
        };
    }
};

struct Rewritten {
    bool aborted = false;
    Bytes output;
    std::vector<Record> records;
};

// IsAborted and the output are read after Proceed returns. Records then parses the output, so a
// malformed record fails the test here.
Rewritten Rewrite(const Bytes& input, FakeRule& rule, TestContext& context)
{
    KvTnefStreamCopierEx copier(ToBuffer(input), context, rule.Inserter());
    copier.Proceed();
    Rewritten result;
    result.aborted = copier.IsAborted();
    result.output = ToBytes(*copier.GetOutput());
    result.records = Records(result.output);
    return result;
}

// Convenience for tests that read neither the log nor a size limit.
Rewritten Rewrite(const Bytes& input, FakeRule& rule)
{
    TestContext context;
    return Rewrite(input, rule, context);
}

// Returns the first record with the id, or null when there is none.
const Record* Find(const std::vector<Record>& records, DWORD id)
{
    for (const Record& record : records)
        if (record.id == id)
            return &record;
    return nullptr;
}

// A rewrite whose made HTML may be at most `limit` bytes: the rule's calls,
// and the new PR_HTML or the reason the rewrite was refused.
struct LimitedRewrite {
    int calls = 0;
    std::string html;
    std::string refusal;
};

// Only KvExceptionText is caught and turned into refusal. The rule's calls are read either way, so
// a refusal that comes before footing shows as 0 calls.
LimitedRewrite RewriteWithin(const Bytes& stream, size_t limit)
{
    FakeRule rule;
    TestContext context;
    context.maxBodyText = limit;
    LimitedRewrite limited;
    try {
        const Rewritten result = Rewrite(stream, rule, context);
        const Record* properties = Find(result.records, attMAPIProps);
        const CRefCountPtr<CMapiPropertyValue> html = properties ? ListOf(properties->data).Find(PR_HTML) : nullptr;
        if (html)
            limited.html = TextOf(BytesOf(html));
    } catch (const Error::KvExceptionText& e) {
        limited.refusal = e.GetErrorText();
    }
    limited.calls = rule.calls;
    return limited;
}

Bytes CompressRtf(const std::string& text)
{
    return CompressedRtf::Compress(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

// Fails the test unless the bytes decode Ok, and returns whatever text was decoded.
std::string DecompressedRtf(const Bytes& bytes)
{
    std::string text;
    EXPECT_EQ(CompressedRtf::Decompress(bytes.data(), bytes.size(), text), CompressedRtf::Status::Ok);
    return text;
}

// Fixes Now and returns zero milliseconds, so the dates and times written into new attachments are
// the same on every run.
class FixedClock : public Platform::Clock {
public:
    explicit FixedClock(time_t now) : m_now(now) { }
    time_t Now() override { return m_now; }
    int Milliseconds() override { return 0; }
    uint64_t ProcessMilliseconds() override { return 0; }

private:
    time_t m_now;
};

// A time zone for the test's duration.
class ScopedTimeZone {
public:
    // Sets TZ and calls tzset so that local-time conversion uses the zone. The old value, or its
    // absence, is kept so the destructor can restore it.
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

} // namespace

// Only the Unicode class "IPM.Replication" and the content identifier abort the rewrite. A class
// one letter longer, or the same class as PT_STRING8, does not. An aborted message loses its
// property list and is never given to the rule, while its attachment records are still copied.
TEST(KvTnefStreamCopierExTest, SystemMessagesAreReportedAndLoseTheirProperties)
{
    const struct {
        const char* name;
        PropertyList properties;
        bool aborted;
    } cases[] = {
        {"class in mixed case", PropertyList().Unicode(PR_MESSAGE_CLASS, u"IPM.Replication"), true},
        {"class one letter longer", PropertyList().Unicode(PR_MESSAGE_CLASS, u"IPM.Replications"), false},
        {"class as PT_STRING8", PropertyList().String8(PR_MESSAGE_CLASS, "IPM.Replication"), false},
        {"content identifier", PropertyList().Unicode(PR_CONTENT_IDENTIFIER, u"exsysmessage"), true},
        {"ordinary note", PropertyList().Unicode(PR_MESSAGE_CLASS, u"IPM.Note"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRule rule;
        TestContext context;
        const Rewritten result = Rewrite(MessageStream(c.properties, {0}), rule, context);
        EXPECT_EQ(result.aborted, c.aborted);
        EXPECT_EQ(Find(result.records, attMAPIProps) != nullptr, !c.aborted);
        EXPECT_EQ(rule.calls, c.aborted ? 0 : 1);
        // The rest of the stream is still copied.
        EXPECT_NE(Find(result.records, attAttachment), nullptr);
        bool logged = false;
        for (const auto& [line, level] : context.Lines())
            logged |= line.rfind("TNEF processing aborted because it is system message", 0) == 0 && level == 1;
        EXPECT_EQ(logged, c.aborted);
    }
}

// Without an HTML or RTF body the message gets an HTML body, at the end of
// the list: the plain text and the footer (readers show the HTML body before
// the text), or the footer alone; a PR_HTML of another type is left alone.
TEST(KvTnefStreamCopierExTest, AMessageWithoutHtmlOrRtfGetsAnHtmlBody)
{
    FakeRule rule;
    const PropertyList plain = PropertyList().Long(kPriority, 1).String8(PR_BODY, "Plain <text> & more");
    Rewritten result = Rewrite(MessageStream(plain), rule);
    KvTnefAttribMapiProps list = ListOf(Find(result.records, attMAPIProps)->data);
    // Three properties remain: the filler, PR_BODY and the new PR_HTML, which is added last as
    // PT_BINARY.
    ASSERT_EQ(list.GetCount(), 3u);
    const CRefCountPtr<CMapiPropertyValue> html = list.GetProperty(list.GetCount() - 1);
    EXPECT_EQ(html->GetTag().GetId(), PR_HTML);
    EXPECT_EQ(html->GetTag().GetType(), PT_BINARY);
    // Only what would read as markup is escaped.
    EXPECT_EQ(TextOf(BytesOf(html)),
              "<html><body><pre>Plain &lt;text> & more</pre><p>HTML FOOTER</p></body></html>");
    // PR_BODY is kept byte for byte: 19 characters plus its terminator make 20 bytes.
    EXPECT_EQ(TextOf(BytesOf(list.GetProperty(1))), std::string("Plain <text> & more", 20));

    // No text at all: the footer alone.
    result = Rewrite(MessageStream(PropertyList().Long(kPriority, 1)), rule);
    list = ListOf(Find(result.records, attMAPIProps)->data);
    EXPECT_EQ(TextOf(BytesOf(list.GetProperty(list.GetCount() - 1))), "<html><body><p>HTML FOOTER</p></body></html>");

    // A UTF-16 HTML body is UTF-16 from the start.
    result = Rewrite(MessageStream(PropertyList().Long(PR_INTERNET_CPID, 1200)), rule);
    list = ListOf(Find(result.records, attMAPIProps)->data);
    const Bytes utf16 = BytesOf(list.GetProperty(list.GetCount() - 1));
    EXPECT_EQ(Platform::ToWide(TextOf(utf16), 1200), u"<html><body><p>HTML FOOTER</p></body></html>");

    // Nothing inserted: the new body is not added either.
    rule.html = false;
    result = Rewrite(MessageStream(plain), rule);
    EXPECT_EQ(ListOf(Find(result.records, attMAPIProps)->data).GetCount(), 2u);

    rule.html = true;
    const PropertyList otherType = PropertyList().String8(PR_HTML, "<html><body>x</body></html>");
    result = Rewrite(MessageStream(otherType), rule);
    // A PR_HTML of another type is left alone, so the output equals the input byte for byte.
    EXPECT_EQ(result.output, MessageStream(otherType));
}

// The HTML made of a plain-text body is as large as the text, its markup and
// the footer, in a code page that holds the text: the message's own, else
// UTF-8, then named in PR_INTERNET_CPID. Its text reads back as it was.
TEST(KvTnefStreamCopierExTest, TheHtmlOfAPlainTextBodyHoldsTheTextInItsSize)
{
    constexpr DWORD kNone = 0;
    // A code-page number used as one that cannot be converted.
    constexpr DWORD kUnknown = 12345;
    const std::u16string cyrillic = u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! ";
    const std::u16string polish = u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144. ";
    const std::u16string german = u"Gr\u00FC\u00DFe aus M\u00FCnchen, f\u00FCr Caf\u00E9. ";
    const std::u16string mixed = u"\u041F\u0440\u0438 \u65E5\u672C\u8A9E \u017C\u00F3\u0142\U0001F600 ";
    const struct {
        const char* name;
        DWORD codePage;       // PR_INTERNET_CPID, none when kNone
        bool unicode;         // PR_BODY as PT_UNICODE, else PT_STRING8 in the code page (ANSI without)
        std::u16string unit;  // repeated into the text
        DWORD htmlCodePage;   // of the new body, as PR_INTERNET_CPID names it (kNone: not named)
        double bytesPerUnit;  // of the text in the HTML
    } cases[] = {
        {"1251, 8-bit", 1251, false, cyrillic, 1251, 1},
        {"1250, 8-bit", 1250, false, polish, 1250, 1},
        {"1252, 8-bit", 1252, false, german, 1252, 1},
        {"UTF-8, 8-bit", 65001, false, mixed, 65001, 2.2},
        {"none, 8-bit in the ANSI code page", kNone, false, polish, kNone, 1},
        {"1251, Unicode", 1251, true, cyrillic, 1251, 1},
        {"1252, Unicode it cannot hold", 1252, true, cyrillic, 65001, 2},
        {"none, Unicode", kNone, true, mixed, 65001, 2.2},
        {"UTF-16, Unicode", 1200, true, cyrillic, 65001, 2},
        {"unknown, Unicode", kUnknown, true, german, 65001, 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        // Whenever the length so far is a multiple of 7, a line with "<", "&&" and ">" is added,
        // so escaping is exercised throughout the text.
        while (text.size() < 20000)
            text += c.unit + (text.size() % 7 ? u"" : u"a<b && c > d\r\n");
        PropertyList properties;
        if (c.codePage != kNone)
            properties.Long(PR_INTERNET_CPID, c.codePage);
        if (c.unicode)
            properties.Unicode(PR_BODY, text);
        else
            properties.String8(PR_BODY, Platform::ToNarrow(text, c.codePage == kNone ? CP_ACP : c.codePage));
        FakeRule rule;
        const Rewritten result = Rewrite(MessageStream(properties), rule);
        const KvTnefAttribMapiProps list = ListOf(Find(result.records, attMAPIProps)->data);
        const std::string html = TextOf(BytesOf(list.Find(PR_HTML)));
        DWORD named = kNone;
        list.GetLongProperty(PR_INTERNET_CPID, named);
        EXPECT_EQ(named, c.htmlCodePage);

        // The text, its markup and the footer, not a multiple of them.
        size_t tags = 0;  // each "<b" is escaped
        // Each "<" of the text becomes "&lt;", 3 bytes longer.
        for (size_t at = 0; (at = text.find(u"<b", at)) != std::u16string::npos; ++at)
            ++tags;
        // Room for the html, body and pre tags, the charset declaration and the footer.
        const size_t markup = 160;
        // The bound is linear in the text, so the HTML may not hold the text more than once.
        EXPECT_LE(html.size(), size_t(c.bytesPerUnit * double(text.size())) + 3 * tags + markup);
        // The HTML is read in the code page that PR_INTERNET_CPID names, or in the ANSI code page
        // when none is named.
        const std::u16string read = c.htmlCodePage == 65001 ? Platform::Utf8ToUtf16(html)
                                                             : Platform::ToWide(html, c.htmlCodePage ? c.htmlCodePage : CP_ACP);
        const size_t start = read.find(u"<pre>");
        const size_t end = read.rfind(u"</pre>");
        ASSERT_NE(start, std::u16string::npos);
        ASSERT_NE(end, std::u16string::npos);
        std::u16string shown;
        for (size_t at = start + 5; at < end; ++at) {
            const std::u16string_view rest = std::u16string_view(read).substr(at, end - at);
            // Turns "&lt;" back into "<". "&amp;" becomes "&" because rest[0] is '&' and its other
            // 4 bytes are skipped.
            shown += rest.starts_with(u"&lt;") ? u'<' : rest[0];
            at += rest.starts_with(u"&lt;") ? 3 : rest.starts_with(u"&amp;") ? 4 : 0;
        }
        EXPECT_TRUE(shown == text) << html.substr(0, 300);
        EXPECT_NE(read.find(u"</pre><p>HTML FOOTER</p></body></html>"), std::u16string::npos);
        if (c.htmlCodePage != kNone) {
            EXPECT_NE(html.find("charset=" + std::string(HtmlCharsetOf(c.htmlCodePage)) + "\">"), std::string::npos);
        }
        // PR_BODY stays as it was.
        EXPECT_EQ(BytesOf(list.Find(PR_BODY)), BytesOf(ListOf(properties.bytes()).Find(PR_BODY)));

        // Made larger than the message may hold, the HTML is refused with
        // the reason and nothing is footed; at that size it is made.
        const size_t made = html.size() - std::string_view("<p>HTML FOOTER</p>").size();
        for (const size_t limit : {made, made - 1, made / 2, size_t(100)}) {
            SCOPED_TRACE(limit);
            const LimitedRewrite limited = RewriteWithin(MessageStream(properties), limit);
            EXPECT_EQ(limited.calls, limit == made ? 1 : 0);
            if (limit == made)
                EXPECT_EQ(limited.html, html);
            else
                EXPECT_EQ(limited.refusal, "The HTML body made of the plain-text body is larger than " +
                                               std::to_string(limit) + " bytes, the most this message may hold.");
        }
    }
}

// 8-bit text in a code page that cannot be read is not hidden behind a body
// of the footer alone: the rewrite stops and the message goes on unchanged.
TEST(KvTnefStreamCopierExTest, PlainTextInACodePageThatCannotBeReadStopsTheRewrite)
{
    FakeRule rule;
    TestContext context;
    // An 8-bit body in code page 12345 cannot be widened, so Proceed throws with the code page in
    // its text before the rule is called.
    const PropertyList properties = PropertyList().Long(PR_INTERNET_CPID, 12345).String8(PR_BODY, "Hello");
    KvTnefStreamCopierEx copier(ToBuffer(MessageStream(properties)), context, rule.Inserter());
    try {
        copier.Proceed();
        ADD_FAILURE() << "no error";
    } catch (const Error::KvExceptionText& e) {
        EXPECT_NE(std::string(e.GetErrorText()).find("code page 12345, which cannot be read"), std::string::npos)
            << e.GetErrorText();
    }
    EXPECT_EQ(rule.calls, 0);
}

// An HTML body the message holds is footed up to what the message may hold
// and left as it is past that, with the reason.
TEST(KvTnefStreamCopierExTest, AnHtmlBodyPastTheLimitStopsTheRewrite)
{
    const std::string html = "<html><body><p>The quarter's report is attached.</p></body></html>";
    const PropertyList properties = PropertyList().Binary(PR_HTML, Bytes(html.begin(), html.end()));
    // At html.size() the body is footed even though the footed result is larger, because the limit
    // is checked on the body as the message holds it.
    for (const size_t limit : {html.size() - 1, html.size()}) {
        SCOPED_TRACE(limit);
        const LimitedRewrite limited = RewriteWithin(MessageStream(properties), limit);
        EXPECT_EQ(limited.calls, limit == html.size() ? 1 : 0);
        if (limit == html.size())
            EXPECT_NE(limited.html.find("HTML FOOTER"), std::string::npos) << limited.html;
        else
            EXPECT_EQ(limited.refusal, "The HTML body is larger than " + std::to_string(limit) +
                                           " bytes, the most this message may hold.");
    }
}

// The HTML and RTF bodies are held and footed together: they share the
// limit, each within it alone.
TEST(KvTnefStreamCopierExTest, AnHtmlAndAnRtfBodyShareTheLimit)
{
    const std::string html = "<html><body><p>The quarter's report is attached.</p></body></html>";
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252 The quarter's report is attached.\\par }";
    const PropertyList properties = PropertyList()
                                        .Binary(PR_HTML, Bytes(html.begin(), html.end()))
                                        .Binary(PR_RTF_COMPRESSED, CompressRtf(rtf));
    // At the larger of the two sizes the RTF body is refused, with only the limit minus the HTML
    // size left for it. At the sum of the two sizes both bodies fit and the rule runs once.
    for (const size_t limit : {std::max(html.size(), rtf.size()), html.size() + rtf.size()}) {
        SCOPED_TRACE(limit);
        const LimitedRewrite limited = RewriteWithin(MessageStream(properties), limit);
        const bool both = limit == html.size() + rtf.size();
        EXPECT_EQ(limited.calls, both ? 1 : 0);
        if (!both) {
            EXPECT_EQ(limited.refusal, "The RTF body decompresses to more than " + std::to_string(limit - html.size()) +
                                           " bytes, the most this message may hold beside its HTML body.");
        }
    }
}

// 8-bit text in a code page the HTML is not written in is widened whole
// before it is escaped, so text longer than the message may hold is refused
// before that; shorter text is made into HTML in UTF-8.
TEST(KvTnefStreamCopierExTest, PlainTextInAnotherCodePagePastTheLimitStopsTheRewrite)
{
    constexpr UINT kIso2022Jp = 50220;
    // The test needs code page 50220 from the platform and skips without it.
    if (!Platform::IsValidCodePage(kIso2022Jp))
        GTEST_SKIP() << "code page 50220 cannot be read here";
    std::string text;
    while (text.size() < 5000)
        text += "The quarter's report is attached.\r\n";
    const PropertyList properties = PropertyList().Long(PR_INTERNET_CPID, kIso2022Jp).String8(PR_BODY, text);
    // At one byte under the text's length the plain text is refused before it is widened. At twice
    // that length it becomes UTF-8 HTML.
    for (const size_t limit : {text.size() - 1, text.size() * 2}) {
        SCOPED_TRACE(limit);
        const LimitedRewrite limited = RewriteWithin(MessageStream(properties), limit);
        EXPECT_EQ(limited.calls, limit > text.size() ? 1 : 0);
        if (limit > text.size())
            EXPECT_NE(limited.html.find("The quarter's report is attached."), std::string::npos);
        else
            EXPECT_EQ(limited.refusal, "The plain-text body is larger than " + std::to_string(limit) +
                                           " bytes, the most this message may hold; no HTML body is made of it.");
    }
}

// The Debian decoders read the new body as it was written: its bytes, the
// code page PR_INTERNET_CPID names and the one the document declares.
TEST(KvTnefStreamCopierExTest, TheHtmlOfAPlainTextBodyIsReadByTheDecoders)
{
    if (!HasTool("tnef") || !HasTool("ytnefprint"))
        GTEST_SKIP() << "tnef and ytnefprint are not installed";
    TempFolder folder;
    const std::u16string text = u"\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 \u043A\u0432\u0430\u0440\u0442\u0430\u043B.\r\n";
    const struct {
        PropertyList properties;
        std::string charset;
        DWORD codePage;
    } cases[] = {
        {PropertyList().Long(PR_INTERNET_CPID, 1251).String8(PR_BODY, Platform::ToNarrow(text, 1251)),
         "windows-1251", 1251},
        {PropertyList().Long(PR_INTERNET_CPID, 1252).Unicode(PR_BODY, text), "utf-8", 65001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        FakeRule rule;
        WriteFile(folder.path() / "out.tnef", Rewrite(MessageStream(c.properties), rule).output);
        const std::string in = "cd " + folder.path().string() + " && ";
        const ToolResult saved = RunTool(in + "tnef --overwrite --save-body=message --body-pref=h -f out.tnef");
        EXPECT_EQ(saved.exitCode, 0) << saved.output;
        const std::string html = TextOf(ReadFile(folder.path() / "message.html"));
        EXPECT_NE(html.find("charset=" + c.charset), std::string::npos) << html;
        const std::u16string read = c.codePage == 65001 ? Platform::Utf8ToUtf16(html) : Platform::ToWide(html, c.codePage);
        EXPECT_NE(read.find(u"<pre>" + text + u"</pre><p>HTML FOOTER</p>"), std::u16string::npos) << html;
        const ToolResult printed = RunTool(in + "ytnefprint out.tnef");
        EXPECT_EQ(printed.exitCode, 0);
        // The text must match the line layout of ytnefprint's output, including its newline and
        // four-space indent.
        EXPECT_NE(printed.output.find("Code: [PR_INTERNET_CPID]\n    Size: 4    Value: " + std::to_string(c.codePage)),
                  std::string::npos)
            << printed.output;
    }
}

TEST(KvTnefStreamCopierExTest, BodiesAndSubjectAreWrittenBack)
{
    FakeRule rule;
    rule.subjectTag = u" [ext]";
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1250 Hello}";
    const PropertyList properties =
        PropertyList()
            .Unicode(PR_SUBJECT, u"RE: Offer")
            .Long(PR_INTERNET_CPID, 1250)
            .Unicode(PR_NORMALIZED_SUBJECT, u"Offer")
            .Binary(PR_HTML, Bytes{'<', 'b', 'o', 'd', 'y', '>', 0xB9, '<', '/', 'b', 'o', 'd', 'y', '>', 0})
            .Binary(PR_RTF_COMPRESSED, CompressRtf(rtf));
    const Rewritten result = Rewrite(MessageStream(properties), rule);
    const KvTnefAttribMapiProps list = ListOf(Find(result.records, attMAPIProps)->data);
    // Five properties before and after, so writing back adds nothing.
    ASSERT_EQ(list.GetCount(), 5u);
    CStringW subject;
    ASSERT_TRUE(list.GetStringProperty(PR_SUBJECT, subject));
    EXPECT_EQ(subject, CStringW(u"RE: Offer [ext]"));
    // The whole new subject, prefix included.
    ASSERT_TRUE(list.GetStringProperty(PR_NORMALIZED_SUBJECT, subject));
    // The normalized subject becomes the whole new subject, "RE: " included, not the old
    // normalized text with the tag added.
    EXPECT_EQ(subject, CStringW(u"RE: Offer [ext]"));
    // The bytes of the code page survive; the terminator is dropped.
    EXPECT_EQ(BytesOf(list.Find(PR_HTML)),
              (Bytes{'<', 'b', 'o', 'd', 'y', '>', 0xB9, '<', 'p', '>', 'H', 'T', 'M', 'L', ' ', 'F',
                     'O', 'O', 'T', 'E', 'R', '<', '/',  'p', '>', '<', '/', 'b', 'o', 'd', 'y', '>'}));
    EXPECT_EQ(DecompressedRtf(BytesOf(list.Find(PR_RTF_COMPRESSED))),
              "{\\rtf1\\ansi\\ansicpg1250 Hello\\par RTF FOOTER}");
}

TEST(KvTnefStreamCopierExTest, ASubjectThatIsNoUnicodePropertyStaysAsItWas)
{
    FakeRule rule;
    rule.subjectTag = u" [ext]";
    const PropertyList properties =
        PropertyList().String8(PR_SUBJECT, "Offer").Unicode(PR_NORMALIZED_SUBJECT, u"Offer");
    const Rewritten result = Rewrite(MessageStream(properties), rule);
    const KvTnefAttribMapiProps list = ListOf(Find(result.records, attMAPIProps)->data);
    // A PT_STRING8 subject keeps its bytes and terminator, and the Unicode normalized subject is
    // not changed either.
    EXPECT_EQ(TextOf(BytesOf(list.Find(PR_SUBJECT))), std::string("Offer", 6));
    CStringW normalized;
    ASSERT_TRUE(list.GetStringProperty(PR_NORMALIZED_SUBJECT, normalized));
    EXPECT_EQ(normalized, CStringW(u"Offer"));
}

TEST(KvTnefStreamCopierExTest, ARuleThatChangesNothingGivesTheSameStream)
{
    FakeRule rule;
    rule.html = rule.rtf = false;
    const Bytes input = MessageStream(PropertyList()
                                          .Unicode(PR_SUBJECT, u"Odd")
                                          .Binary(PR_HTML, Bytes{'<', 'p', '>'})
                                          .Binary(PR_RTF_COMPRESSED, CompressRtf("{\\rtf1 x}"))
                                          .Long(kPriority, 2),
                                      {3});
    // With no footers, tag or pictures, the whole stream, attachments included, comes back byte
    // for byte.
    EXPECT_EQ(Rewrite(input, rule).output, input);
}

// New pictures are numbered after the highest number of the stream, are
// hidden, and an unreadable file still gives an attachment (without data).
TEST(KvTnefStreamCopierExTest, PicturesBecomeHiddenAttachmentsNumberedAfterTheOthers)
{
    TempFolder folder;
    const Bytes picture = {0x89, 'P', 'N', 'G', '\r', '\n', '.', 0, 1};
    WriteFile(folder.path() / "logo.png", picture);
    const std::u16string logo = Platform::Utf8ToUtf16((folder.path() / "logo.png").string());
    const std::u16string missing = Platform::Utf8ToUtf16((folder.path() / "missing.gif").string());

    const struct {
        std::vector<DWORD> existing;
        std::vector<LONG> expected;
    } cases[] = {{{0, 1, 5}, {6, 7}},
                 {{}, {0, 1}},
                 {{7, 2}, {8, 9}},
                 {{0x7FFFFFFF}, {LONG(0x80000000u), LONG(0x80000001u)}}};
    for (const auto& c : cases) {
        FakeRule rule;
        rule.pictures = {{logo, u"image001.png"}, {missing, u"image002.gif"}};
        const Rewritten result = Rewrite(MessageStream(PropertyList().Binary(PR_HTML, Bytes{'x'}), c.existing), rule);
        std::vector<LONG> numbers;
        std::vector<Bytes> data;
        for (const Record& record : result.records) {
            if (record.id == attAttachData)
                data.push_back(record.data);
            if (record.id != attAttachment)
                continue;
            const KvTnefAttribMapiProps list = ListOf(record.data);
            numbers.push_back(list.Find(PR_ATTACH_NUM)->GetContent()->GetLong());
        }
        ASSERT_EQ(numbers.size(), c.existing.size() + 2);
        EXPECT_EQ(std::vector<LONG>(numbers.end() - 2, numbers.end()), c.expected);
        ASSERT_EQ(data.size(), 2u);
        EXPECT_EQ(data[0], picture);
        // The missing file still gets an attachment, but its data record is empty.
        EXPECT_TRUE(data[1].empty());
        // The last attachment: size 0, named after its Content-ID.
        const KvTnefAttribMapiProps last = ListOf(result.records.back().data);
        // The last record is the attachment list of the missing picture; its size is 0 and its
        // long filename is its Content-ID.
        EXPECT_EQ(last.Find(PR_ATTACH_SIZE)->GetContent()->GetLong(), 0);
        CStringW name;
        ASSERT_TRUE(last.GetStringProperty(PR_ATTACH_LONG_FILENAME_W, name));
        EXPECT_EQ(name, CStringW(u"image002.gif"));
    }
}

// The six attributes of one picture, byte for byte, at a fixed moment:
// TNEF dates in local time, MAPI times in UTC.
TEST(KvTnefStreamCopierExTest, APictureAttachmentHasItsExactBytes)
{
    // In POSIX TZ syntax "CET-1" is one hour east of UTC, so the TNEF date records show the hour
    // as 10.
    const ScopedTimeZone zone("CET-1");
    FixedClock clock(1718010000); // 2024-06-10 09:00:00 UTC, 10:00 local
    Platform::SetClockForTests(&clock);
    TempFolder folder;
    WriteFile(folder.path() / "a.png", {1, 2, 3});
    FakeRule rule;
    rule.pictures = {{Platform::Utf8ToUtf16((folder.path() / "a.png").string()), u"a.png"}};
    const Rewritten result = Rewrite(MessageStream(PropertyList().Binary(PR_HTML, Bytes{'x'})), rule);
    Platform::SetClockForTests(nullptr);

    // Version, code page and the message list make three records, and the picture adds six.
    ASSERT_EQ(result.records.size(), 9u);
    const std::vector<Record> added(result.records.end() - 6, result.records.end());
    const Bytes date = ByteWriter().U16(2024).U16(6).U16(10).U16(10).U16(0).U16(0).U16(1).bytes();
    const Bytes fileTime = ByteWriter().U32(0x92F32800).U32(0x01DABB14).bytes(); // 09:00 UTC
    const std::vector<Record> expected = {
        {2, attAttachRenddata, ByteWriter().U16(1).U32(0xFFFFFFFF).U16(0xFFFF).U16(0xFFFF).U32(0).bytes()},
        {2, attAttachTitle, {'a', '.', 'p', 'n', 'g'}},
        {2, attAttachCreateDate, date},
        {2, attAttachModifyDate, date},
        {2, attAttachData, {1, 2, 3}},
    };
    // Only the first five added records are compared here; the sixth, the attachment list, is
    // compared whole below.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i].level, expected[i].level);
        EXPECT_EQ(added[i].id, expected[i].id);
        EXPECT_EQ(added[i].data, expected[i].data);
    }
    // Each Unicode value has a count of 1 and a byte length. The 6 UTF-16 units of "a.png" with
    // its terminator make 12 bytes, and "png" with its terminator makes 8; both are multiples of
    // 4, so no padding follows.
    const Bytes unicodeName =
        ByteWriter().U32(1).U32(12).Append({'a', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0, 0, 0}).bytes();
    const Bytes unicodeExtension = ByteWriter().U32(1).U32(8).Append({'p', 0, 'n', 0, 'g', 0, 0, 0}).bytes();
    // The count of 15 is what ytnefprint must report for the picture in the last test.
    const Bytes list = ByteWriter()
                           .U32(15)
                           .U32(0x0E200003)
                           .U32(3)
                           .U32(0x0E210003)
                           .U32(0)
                           .U32(0x0FF70003)
                           .U32(0)
                           .U32(0x3001001F)
                           .Append(unicodeName)
                           .U32(0x30070040)
                           .Append(fileTime)
                           .U32(0x30080040)
                           .Append(fileTime)
                           .U32(0x3703001F)
                           .Append(unicodeExtension)
                           .U32(0x3704001F)
                           .Append(unicodeName)
                           .U32(0x37050003)
                           .U32(1)
                           .U32(0x3707001F)
                           .Append(unicodeName)
                           .U32(0x370B0003)
                           .U32(0xFFFFFFFF)
                           .U32(0x37140003)
                           .U32(4)
                           .U32(0x7FFD0003)
                           .U32(4)
                           .U32(0x7FFE000B)
                           .U16(1)
                           .U16(0)
                           .U32(0x3712001F)
                           .Append(unicodeName)
                           .bytes();
    EXPECT_EQ(added[5].level, 2);
    EXPECT_EQ(added[5].id, attAttachment);
    EXPECT_EQ(added[5].data, list);
}

TEST(KvTnefStreamCopierExTest, AnUnreadablePropertyListStopsTheRewrite)
{
    FakeRule rule;
    Bytes list = PropertyList().Unicode(PR_SUBJECT, u"x").bytes();
    // Setting the count to 2 when one property follows makes the list unreadable. Proceed throws
    // before the rule is called.
    list[0] = 2; // one property more than the list holds
    TestContext context;
    KvTnefStreamCopierEx copier(ToBuffer(TnefBuilder().Version().Codepage().Record(1, attMAPIProps, list).bytes()),
                                context, rule.Inserter());
    EXPECT_THROW(copier.Proceed(), Error::KvExceptionText);
    EXPECT_EQ(rule.calls, 0);
}

// Judged by the Debian decoders: a sample with footers and a picture is
// read without complaint, shows the footers and lists the picture with its
// fifteen properties.
TEST(KvTnefStreamCopierExTest, ARewrittenSampleIsReadByTheDecoders)
{
    KV_REQUIRE_SAMPLES();
    if (!HasTool("tnef") || !HasTool("ytnefprint"))
        GTEST_SKIP() << "tnef and ytnefprint are not installed";
    TempFolder folder;
    WriteFile(folder.path() / "logo.png", {0x89, 'P', 'N', 'G'});
    for (const std::string name : {"body", "rtf"}) {
        SCOPED_TRACE(name);
        FakeRule rule;
        rule.pictures = {{Platform::Utf8ToUtf16((folder.path() / "logo.png").string()), u"image001.png"}};
        const Rewritten result = Rewrite(ReadFile(SampleFolder() / (name + ".tnef")), rule);
        WriteFile(folder.path() / "out.tnef", result.output);
        const std::string in = "cd " + folder.path().string() + " && ";
        const ToolResult listed = RunTool(in + "tnef -t -f out.tnef");
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_NE(listed.output.find("image001.png"), std::string::npos) << listed.output;
        EXPECT_EQ(listed.output.find("ERROR"), std::string::npos) << listed.output;
        // "hr" prefers the HTML body, then the RTF one, so the body sample yields message.html and
        // the rtf sample yields message.rtf.
        const ToolResult saved = RunTool(in + "tnef --overwrite --save-body=message --body-pref=hr -f out.tnef");
        EXPECT_EQ(saved.exitCode, 0) << saved.output;
        const std::string body = TextOf(ReadFile(folder.path() / (name == "body" ? "message.html" : "message.rtf")));
        EXPECT_NE(body.find(name == "body" ? "HTML FOOTER" : "RTF FOOTER"), std::string::npos) << body;
        const ToolResult printed = RunTool(in + "ytnefprint out.tnef");
        EXPECT_EQ(printed.exitCode, 0);
        // The property count is searched only after the picture's entry, so it belongs to that
        // attachment.
        const size_t attachment = printed.output.find("] image001.png");
        ASSERT_NE(attachment, std::string::npos) << printed.output;
        EXPECT_NE(printed.output.find("MAPI Properties: 15", attachment), std::string::npos) << printed.output;
    }
}
