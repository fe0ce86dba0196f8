#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cdo/MimeDocument.h"
#include "platform/cdo/fuzz/MimeFuzzEntry.h"
#include "platform/win32/CodePage.h"

namespace {

using Cdo::MimeDocument;

std::string Message(const std::string& contentType, const std::string& body)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Test\r\nMIME-Version: 1.0\r\n" + contentType +
           "\r\n\r\n" + body;
}

std::string Part(const std::string& headers, const std::string& body) { return headers + "\r\n\r\n" + body; }

std::string Multipart(const std::string& subtype, const std::string& boundary, const std::vector<std::string>& parts,
                      const std::string& extra = "")
{
    std::string text = "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"" + extra;
    std::string body;
    for (const std::string& part : parts)
        body += "--" + boundary + "\r\n" + part + "\r\n";
    return Part(text, body + "--" + boundary + "--\r\n");
}

// A multipart as a whole message: its header block joins the message's.
std::string AsMessage(const std::string& entity)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Test\r\nMIME-Version: 1.0\r\n" + entity;
}

const std::string kPlain = Part("Content-Type: text/plain; charset=us-ascii", "TEXTBODY");
const std::string kHtml = Part("Content-Type: text/html; charset=us-ascii", "<p>HTMLBODY</p>");
const std::string kPicture = Part("Content-Type: image/gif\r\nContent-ID: <pic>\r\nContent-Transfer-Encoding: base64",
                                  "R0lGODlhAQABAAAAACw=");
const std::string kPdf = Part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\""
                              "\r\nContent-Transfer-Encoding: base64",
                              "JVBERg==");

std::string Text(const MimeDocument& document, GMimeObject* part)
{
    return Platform::Utf16ToUtf8(document.GetText(part));
}

TEST(MimeDocumentBodies, WhichPartIsTheBody)
{
    const struct {
        const char* name;
        std::string message;
        const char* text;
        const char* html;
        size_t attachments;
    } cases[] = {
        {"plain root", Message("Content-Type: text/plain", "TEXTBODY"), "TEXTBODY", "", 0},
        {"html root", Message("Content-Type: text/html", "<p>HTMLBODY</p>"), "", "<p>HTMLBODY</p>", 0},
        {"no MIME at all", "Subject: x\r\n\r\nTEXTBODY", "TEXTBODY", "", 0},
        {"alternative", AsMessage(Multipart("alternative", "A", {kPlain, kHtml})), "TEXTBODY", "<p>HTMLBODY</p>", 0},
        {"alternative with related html",
            AsMessage(Multipart("alternative", "A", {kPlain, Multipart("related", "R", {kHtml, kPicture})})),
            "TEXTBODY", "<p>HTMLBODY</p>", 0},
        {"mixed: first child followed down",
            AsMessage(Multipart("mixed", "M", {Multipart("alternative", "A", {kPlain, kHtml}), kPdf, kPicture})),
            "TEXTBODY", "<p>HTMLBODY</p>", 2},
        {"mixed: later children are no bodies", AsMessage(Multipart("mixed", "M", {kPlain, kHtml})), "TEXTBODY", "", 1},
        {"mixed starting with an attachment", AsMessage(Multipart("mixed", "M", {kPdf, kPlain})), "", "", 2},
        {"attached text is no body",
            AsMessage(Multipart(
                "mixed", "M", {Part("Content-Type: text/plain\r\nContent-Disposition: attachment", "T"), kHtml})),
            "", "", 2},
        {"related root named by start",
            AsMessage(Multipart("related", "R",
                {kPicture, Part("Content-Type: text/html\r\nContent-ID: <root>", "<p>R</p>")}, "; start=\"<root>\"")),
            "", "<p>R</p>", 0},
        {"attached root", Message("Content-Type: text/plain\r\nContent-Disposition: attachment", "TEXTBODY"), "", "",
            1},
        {"embedded message",
            AsMessage(Multipart("mixed", "M", {Part("Content-Type: message/rfc822", "Subject: in\r\n\r\nINNER")})), "",
            "", 1},
        {"pdf root", Message("Content-Type: application/pdf", "%PDF"), "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeDocument document;
        document.Load(c.message);
        EXPECT_EQ(Text(document, document.TextBodyPart()), c.text);
        EXPECT_EQ(Text(document, document.HtmlBodyPart()), c.html);
        EXPECT_EQ(document.Attachments().size(), c.attachments);
        EXPECT_EQ(document.Serialize(), c.message);
    }
}

TEST(MimeDocumentBodies, AttachmentNames)
{
    MimeDocument document;
    document.Load(AsMessage(Multipart("mixed", "M",
        {kPlain, kPdf,
            Part("Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64", "iVBO")})));
    const std::vector<GMimeObject*> attachments = document.Attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(MimeDocument::FileName(attachments[0]), "a.pdf");
    EXPECT_EQ(MimeDocument::FileName(attachments[1]), "logo.png");
    EXPECT_EQ(MimeDocument::MediaType(attachments[1]), "image/png");
}

// Put keeps the charset and picks a transfer encoding that fits the text.
TEST(MimeDocumentBodies, PutKeepsCharsetAndPicksEncoding)
{
    const struct {
        const char* headers;
        std::u16string text;
        const char* charset;
        const char* encoding;
        std::string bodyBytes;  // a piece of the saved body
    } cases[] = {
        {"charset=iso-8859-2\r\nContent-Transfer-Encoding: 8bit", u"Za\u017C\u00F3\u0142\u0107", "iso-8859-2", "8bit",
         "Za\xBF\xF3\xB3\xE6"},
        {"charset=us-ascii\r\nContent-Transfer-Encoding: 7bit", u"plain", "us-ascii", "7bit", "\r\n\r\nplain"},
        {"charset=us-ascii\r\nContent-Transfer-Encoding: 7bit", u"caf\u00E9", "us-ascii", "7bit", "\r\n\r\ncaf?"},
        {"charset=utf-8\r\nContent-Transfer-Encoding: 7bit", u"caf\u00E9", "utf-8", "quoted-printable", "caf=C3=A9"},
        {"charset=utf-8", u"caf\u00E9", "utf-8", "quoted-printable", "caf=C3=A9"},
        {"charset=windows-1252\r\nContent-Transfer-Encoding: base64", u"caf\u00E9", "windows-1252", "base64",
         "Y2Fm6Q=="},
        {"charset=utf-8\r\nContent-Transfer-Encoding: 8bit", std::u16string(1200, u'x'), "utf-8", "quoted-printable",
         "xx=\r\n"},
        {"charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable", u"x", "iso-8859-1", "quoted-printable",
         "\r\n\r\nx"},
        // No charset: plain ASCII stays without one, other text gets UTF-8.
        {"format=flowed", u"ascii", "", "", "\r\n\r\nascii"},
        {"format=flowed", u"\u00E9", "utf-8", "quoted-printable", "=C3=A9"},
        // A charset nobody knows goes through the ANSI code page, byte for byte.
        {"charset=x-private\r\nContent-Transfer-Encoding: 8bit", u"\u0105", "x-private", "8bit", "\r\n\r\n\xB9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        MimeDocument document;
        document.Load(Message(std::string("Content-Type: text/plain; ") + c.headers, "old text\r\n"));
        document.SetTextBody(c.text);
        GMimeObject* part = document.TextBodyPart();
        EXPECT_EQ(MimeDocument::Charset(part), c.charset);
        EXPECT_EQ(MimeDocument::TransferEncoding(part), c.encoding);
        const std::string saved = document.Serialize();
        EXPECT_NE(saved.find(c.bodyBytes), std::string::npos) << saved;
        MimeDocument again;
        again.Load(saved);
        if (std::string(c.charset) != "us-ascii") {
            EXPECT_EQ(again.GetTextBody(), c.text);
        }
    }
}

TEST(MimeDocumentBodies, LineEndsBecomeCrLf)
{
    MimeDocument document;
    document.Load(Message("Content-Type: text/plain; charset=us-ascii", "x"));
    document.SetTextBody(u"a\nb\rc\r\nd");
    EXPECT_EQ(document.GetTextBody(), u"a\r\nb\r\nc\r\nd");
}

// Putting a body on a message without one.
TEST(MimeDocumentBodies, NewBodies)
{
    const struct {
        const char* name;
        std::string message;
        bool html;  // put HTML (else text)
        const char* structure;
    } cases[] = {
        {"empty message, text", "", false, "text/plain"},
        {"empty message, html", "", true, "text/html"},
        {"pdf root", Message("Content-Type: application/pdf", "%PDF"), false,
            "multipart/mixed[text/plain,application/pdf]"},
        {"mixed with attachments only", AsMessage(Multipart("mixed", "M", {kPdf})), false,
            "multipart/mixed[text/plain,application/pdf]"},
        {"html only", Message("Content-Type: text/html", "<p>x</p>"), false,
            "multipart/alternative[text/plain,text/html]"},
        {"related html only", AsMessage(Multipart("related", "R", {kHtml, kPicture})), false,
            "multipart/alternative[text/plain,multipart/related[text/html,image/gif]]"},
        {"text only", Message("Content-Type: text/plain", "x"), true, "multipart/alternative[text/plain,text/html]"},
        {"alternative without html", AsMessage(Multipart("alternative", "A", {kPlain})), true,
            "multipart/alternative[text/plain,text/html]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeDocument document;
        document.Load(c.message);
        if (c.html)
            document.SetHtmlBody(u"<p>new \u00E9</p>");
        else
            document.SetTextBody(u"new \u00E9");
        std::function<std::string(GMimeObject*)> describe = [&](GMimeObject* object) {
            std::string text = MimeDocument::MediaType(object);
            if (!GMIME_IS_MULTIPART(object))
                return text;
            text += "[";
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                text += (i ? "," : "") + describe(g_mime_multipart_get_part(GMIME_MULTIPART(object), i));
            return text + "]";
        };
        MimeDocument saved;
        saved.Load(document.Serialize());
        EXPECT_EQ(describe(saved.Root()), c.structure);
        if (c.html)
            EXPECT_EQ(saved.GetHtmlBody(), u"<p>new \u00E9</p>");
        else
            EXPECT_EQ(saved.GetTextBody(), u"new \u00E9");
        EXPECT_EQ(saved.GetSubject(), document.GetSubject());
    }
}

TEST(MimeDocumentLayout, UnchangedPartsKeepTheirBytes)
{
    // Odd but valid forms: padding after a delimiter, preamble and epilogue,
    // folded header fields, an attachment whose base64 lines are short.
    const std::string attachment = "Content-Type: application/octet-stream;\r\n  name=\"x.bin\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\nAwQF";
    const std::string message =
        AsMessage("Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\npreamble\r\n--B \t\r\n" + kPlain +
                  "\r\n--B\r\n" + attachment + "\r\n--B--  \r\nepilogue\r\n");
    MimeDocument document;
    document.Load(message);
    EXPECT_EQ(document.Serialize(), message);
    EXPECT_FALSE(document.IsChanged());

    document.SetTextBody(u"changed");
    const std::string saved = document.Serialize();
    EXPECT_NE(saved.find("preamble\r\n--B \t\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nchanged"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\r\n--B\r\n" + attachment + "\r\n--B--  \r\nepilogue\r\n"), std::string::npos) << saved;

    // Once saved, that is the new starting point.
    document.MarkSaved(saved);
    EXPECT_FALSE(document.IsChanged());
    EXPECT_EQ(document.Serialize(), saved);
    document.AddAttachment("data", "application/octet-stream", "more.bin");
    const std::string again = document.Serialize();
    EXPECT_EQ(again.substr(0, saved.find("--B--")), saved.substr(0, saved.find("--B--")));
    EXPECT_EQ(document.Attachments().size(), 2u);
}

// New text never reads as a delimiter of the multipart around it.
TEST(MimeDocumentLayout, TextThatLooksLikeADelimiter)
{
    MimeDocument document;
    document.Load(AsMessage(Multipart("mixed", "M", {kPlain, kPdf})));
    document.SetTextBody(u"a\r\n--M\r\n--M--\r\nb");
    const std::string saved = document.Serialize();
    EXPECT_NE(saved.find("\r\n=2D-M\r\n=2D-M--\r\n"), std::string::npos) << saved;
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetTextBody(), u"a\r\n--M\r\n--M--\r\nb");
    EXPECT_EQ(MimeDocument::TransferEncoding(again.TextBodyPart()), "quoted-printable");
    EXPECT_EQ(again.Attachments().size(), 1u);
}

// A multipart holding one with the same boundary is ambiguous: its bodies
// are not offered, and a new body goes in front of it, which stays as it was.
TEST(MimeDocumentLayout, AmbiguousNesting)
{
    const std::string inner = Multipart("mixed", "B", {kPlain});
    const std::string message = AsMessage(Multipart("mixed", "B", {inner, kHtml}));
    MimeDocument document;
    document.Load(message);
    EXPECT_EQ(document.TextBodyPart(), nullptr);
    EXPECT_EQ(document.HtmlBodyPart(), nullptr);
    document.SetTextBody(u"new");
    const std::string saved = document.Serialize();
    EXPECT_NE(saved.find(message.substr(message.find("Content-Type:"))), std::string::npos) << saved;
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetTextBody(), u"new");
}

// A damaged type without a usable boundary gets one of its own once parts go
// into it (written without GMime re-encoding the damaged parameters).
TEST(MimeDocumentLayout, DamagedTypeParameters)
{
    const std::string message = Message("Content-Type: multipart/mixed; bou" + std::string(33, '\xC3') +
                                            "ndary=\"x\"; fo\xC3\xC3o=1",
                                        "--x\r\n\r\nhidden\r\n--x--\r\n");
    MimeDocument document;
    document.Load(message);
    EXPECT_EQ(document.Serialize(), message);
    document.SetTextBody(u"n\u00E9w");
    MimeDocument again;
    again.Load(document.Serialize());
    EXPECT_EQ(again.GetTextBody(), u"n\u00E9w");
    EXPECT_NE(document.Serialize().find("hidden"), std::string::npos);
}

// Inputs the fuzzer once broke (boundaries reused inside, damaged types,
// delimiter-like text): each must survive like any message.
TEST(MimeDocumentLayout, FuzzFindings)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz")) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_TRUE(Cdo::MimeDocumentSurvives(bytes.str())) << entry.path();
    }
}

// Damaged input: every cut of a nested message loads, saves back unchanged
// and takes a new text body.
TEST(MimeDocumentLayout, EveryPrefixOfAMessage)
{
    const std::string message = AsMessage(Multipart(
        "mixed", "M", {Multipart("alternative", "A", {kPlain, Multipart("related", "R", {kHtml, kPicture})}), kPdf}));
    for (size_t length = 0; length <= message.size(); ++length) {
        const std::string prefix = message.substr(0, length);
        MimeDocument document;
        document.Load(prefix);
        ASSERT_EQ(document.Serialize(), prefix) << length;
        document.SetTextBody(u"new");
        MimeDocument again;
        again.Load(document.Serialize());
        ASSERT_EQ(again.GetTextBody(), u"new") << length;
    }
}

// Hostile nesting is carried along, not followed.
TEST(MimeDocumentLayout, DeepNesting)
{
    std::string message = "Subject: deep\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < 3000; ++i)
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                   std::to_string(i) + "\r\n";
    message += "Content-Type: text/plain\r\n\r\nDEEP\r\n";
    MimeDocument document;
    document.Load(message);
    EXPECT_EQ(document.Serialize(), message);
    EXPECT_EQ(document.TextBodyPart(), nullptr);
    EXPECT_EQ(document.Attachments().size(), 1u);
    document.SetTextBody(u"top");
    const std::string saved = document.Serialize();
    EXPECT_NE(saved.find("DEEP"), std::string::npos);
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetTextBody(), u"top");
}

TEST(MimeDocumentLayout, SubjectAndAddressFields)
{
    const std::string message = Message("Content-Type: text/plain", "x");
    MimeDocument document;
    document.Load(message);
    // Writing back what is there changes nothing.
    document.SetSubject(document.GetSubject());
    document.SetAddressField("From", document.GetAddressField("From"));
    EXPECT_FALSE(document.IsChanged());

    document.SetAddressField("From", u"=?utf-8?q?J=C3=A1n?= <jan@example.pl>");
    EXPECT_EQ(document.GetAddressField("From"), u"J\u00E1n <jan@example.pl>");
    document.SetSubject(u"Za\u017C\u00F3\u0142\u0107");
    const std::string saved = document.Serialize();
    EXPECT_EQ(saved.rfind("From: =?utf-8?q?J=C3=A1n?= <jan@example.pl>\r\nTo: b@example.com\r\nSubject: =?", 0), 0u)
        << saved;
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetSubject(), u"Za\u017C\u00F3\u0142\u0107");
    EXPECT_EQ(again.GetSenderAddress(), "jan@example.pl");
}

TEST(MimeDocumentRelated, PicturesJoinTheHtmlBodysRelatedPart)
{
    MimeDocument document;
    document.Load(AsMessage(Multipart("related", "R", {kHtml, kPicture})));
    GMimeObject* first = document.AddRelatedPart("GIF89a", "image/gif", "one@kv", Cdo::RelatedReference::ContentId);
    GMimeObject* second =
        document.AddRelatedPart("GIF89a", "image/gif", "two.gif", Cdo::RelatedReference::ContentLocation);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(document.Parent(first), document.Root());
    EXPECT_EQ(document.Parent(second), document.Root());
    EXPECT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(document.Root())), 4);
    EXPECT_STREQ(g_mime_object_get_content_id(first), "one@kv");
    EXPECT_STREQ(g_mime_object_get_header(second, "Content-Location"), "two.gif");

    MimeDocument plain;
    plain.Load(Message("Content-Type: text/plain", "x"));
    EXPECT_EQ(plain.AddRelatedPart("x", "image/gif", "r", Cdo::RelatedReference::ContentId), nullptr);
}

}  // namespace
