/*
 * Builds raw messages in CR LF form, loads them into MimeDocument, changes bodies, header fields
 * or parts, then saves and usually loads the result again to check it. The tests cover three
 * things: which part counts as the text body, the HTML body or an attachment; that bytes outside a
 * change come back unchanged; and that input a change cannot safely touch is returned as it came,
 * with a reason. Message, Part, Multipart and AsMessage compose the raw text, and the fixed parts
 * kPlain, kHtml, kPicture and kPdf are shared by many cases. Most cases take a fresh document,
 * while the line-end test reloads one document several times.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cdo/MimeDocument.h"
#include "platform/cdo/fuzz/MimeFuzzEntry.h"
#include "platform/win32/CodePage.h"

namespace {

using Cdo::MimeDocument;

// Builds a single-part message with fixed From, To, Subject and MIME-Version fields. `contentType`
// may hold several header lines joined by CR LF, as callers pass a Content-Transfer-Encoding after
// the type. The body gets no line end of its own, so the saved bytes must end exactly where `body`
// does.
std::string Message(const std::string& contentType, const std::string& body)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Test\r\nMIME-Version: 1.0\r\n" + contentType +
           "\r\n\r\n" + body;
}

// Leaves the body without a trailing CR LF; in Multipart that line end is added before the next
// delimiter, so it belongs to the delimiter and not to the part.
std::string Part(const std::string& headers, const std::string& body) { return headers + "\r\n\r\n" + body; }

// Writes each part after a "--boundary" line and ends the body with "--boundary--" CR LF. For
// subtype "mixed", boundary "M" and the single part kPlain, the result is the type line with
// boundary="M", a blank line, "--M", kPlain, then "--M--". `extra` is appended straight after the
// quoted boundary, so it must begin with "; ", as in "; start=\"<root>\"".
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
    // No blank line is put between the two, so the entity's Content-Type becomes the last field of
    // the message's own header block.
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Test\r\nMIME-Version: 1.0\r\n" + entity;
}

// The four shared parts: kPicture carries Content-ID <pic> so it can sit in a related part, and
// kPdf is an attachment by disposition with the file name that AttachmentNames expects.
const std::string kPlain = Part("Content-Type: text/plain; charset=us-ascii", "TEXTBODY");
const std::string kHtml = Part("Content-Type: text/html; charset=us-ascii", "<p>HTMLBODY</p>");
const std::string kPicture = Part("Content-Type: image/gif\r\nContent-ID: <pic>\r\nContent-Transfer-Encoding: base64",
                                  "R0lGODlhAQABAAAAACw=");
const std::string kPdf = Part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\""
                              "\r\nContent-Transfer-Encoding: base64",
                              "JVBERg==");

// Converts to UTF-8 so cases can compare with plain char literals. Cases expecting "" rely on
// GetText giving empty text for whatever the body lookup returns when there is no such body.
std::string Text(const MimeDocument& document, GMimeObject* part)
{
    return Platform::Utf16ToUtf8(document.GetText(part));
}

// Pins down how the text body, the HTML body and the attachments are chosen. In mixed, only the
// first child is followed; a part marked as an attachment is never a body; related follows its
// start parameter; and message/rfc822 or a non-text root counts as an attachment.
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
    // Each case gets its own document, so nothing found in one case can leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeDocument document;
        document.Load(c.message);
        EXPECT_EQ(Text(document, document.TextBodyPart()), c.text);
        EXPECT_EQ(Text(document, document.HtmlBodyPart()), c.html);
        EXPECT_EQ(document.Attachments().size(), c.attachments);
        // No change was made, so saving must give back the loaded bytes exactly.
        EXPECT_EQ(document.Serialize(), c.message);
    }
}

// The PDF's name comes from its Content-Disposition filename and the PNG's from the name parameter
// of its Content-Type; the plain part is the body, so only two attachments are listed, in message
// order.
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
    // Each case gives the part's header fields, the new text, and the charset and transfer
    // encoding expected after the put.
    const struct {
        const char* headers;
        std::u16string text;
        const char* charset;
        const char* encoding;
        // Searched for in the whole saved message; pieces starting with "\r\n\r\n" also check that
        // the body starts right after the header block.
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
    };
    // The us-ascii case with é expects "caf?": a character the charset cannot hold is written as
    // '?'. The 7bit utf-8 case switches to quoted-printable because 7bit cannot carry 8-bit bytes.
    // The 1200-unit line under 8bit also becomes quoted-printable, and "xx=\r\n" is one of its
    // soft line breaks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        MimeDocument document;
        // A body declared base64 must be loaded as valid base64, so those cases get an encoded old
        // body and the others get plain text.
        const bool base64 = std::string(c.headers).find("base64") != std::string::npos;
        document.Load(
            Message(std::string("Content-Type: text/plain; ") + c.headers, base64 ? "b2xkIHRleHQ=\r\n" : "old text\r\n"));
        document.SetTextBody(c.text);
        GMimeObject* part = document.TextBodyPart();
        EXPECT_EQ(MimeDocument::Charset(part), c.charset);
        EXPECT_EQ(MimeDocument::TransferEncoding(part), c.encoding);
        const std::string saved = document.Serialize();
        EXPECT_NE(saved.find(c.bodyBytes), std::string::npos) << saved;
        MimeDocument again;
        again.Load(saved);
        // Skipped for us-ascii because the é case saves '?' and cannot read back as the text that
        // was put.
        if (std::string(c.charset) != "us-ascii") {
            EXPECT_EQ(again.GetTextBody(), c.text);
        }
    }
}

// A body without a charset: valid UTF-8 is read as UTF-8 and stays so
// (labelled once it must be); other 8-bit bytes go through the ANSI code
// page both ways. Either way the sender's bytes stay.
TEST(MimeDocumentBodies, UnlabelledBodies)
{
    // The ANSI case reads and writes its bytes through this code page, so its expected letters and
    // its saved byte for ę hold only under 1250.
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    const struct {
        const char* name;
        std::string body;
        const char* charset;
        std::string savedBody;
    } cases[] = {
        {"UTF-8", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "utf-8", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xC4\x99"},
        {"ANSI", "Za\xBF\xF3\xB3\xE6", "", "Za\xBF\xF3\xB3\xE6 \xEA"},
    };
    // Both cases read the same Polish text. The UTF-8 body gains a utf-8 label once new text is
    // written, while the ANSI body stays unlabelled and keeps its single-byte form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeDocument document;
        document.Load(Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit", c.body));
        EXPECT_EQ(document.GetTextBody(), u"Za\u017C\u00F3\u0142\u0107");
        document.SetTextBody(document.GetTextBody() + u" \u0119");
        EXPECT_EQ(MimeDocument::Charset(document.TextBodyPart()), c.charset);
        const std::string saved = document.Serialize();
        EXPECT_NE(saved.find("\r\n\r\n" + c.savedBody), std::string::npos) << saved;
        MimeDocument again;
        again.Load(saved);
        EXPECT_EQ(again.GetTextBody(), u"Za\u017C\u00F3\u0142\u0107 \u0119");
    }
}

// New text gets CR LF for a bare LF; a bare CR is the body's own byte and
// stays one, in every transfer encoding ("\r\r\n" gains no blank line).
TEST(MimeDocumentBodies, LineEndsBecomeCrLfAndBareCrStays)
{
    // New text gets CR LF for a bare LF, a bare CR stays alone, and an existing CR LF is kept as
    // one line end: "a\nb\rc\r\nd" reads back as "a\r\nb\rc\r\nd".
    MimeDocument document;
    document.Load(Message("Content-Type: text/plain; charset=us-ascii", "x"));
    document.SetTextBody(u"a\nb\rc\r\nd");
    EXPECT_EQ(document.GetTextBody(), u"a\r\nb\rc\r\nd");

    // The same text with two bare CRs and a "\r\r\n", in each transfer encoding; for
    // quoted-printable the bare CRs are written as =0D.
    const struct {
        const char* encoding;
        std::string body;
        std::string savedBody;
    } cases[] = {
        {"8bit", "line one\rline two\r\r\nend\r\n", "line one\rline two\r\r\nend\r\n\r\nfooter"},
        {"quoted-printable", "line one=0Dline two=0D\r\nend\r\n", "line one=0Dline two=0D\r\nend\r\n\r\nfooter"},
        {"base64", "bGluZSBvbmUNbGluZSB0d28NDQplbmQNCg==", ""},
    };
    // The shared document is reloaded for each encoding; Load replaces everything from the earlier
    // round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        document.Load(Message(std::string("Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: ") +
                                  c.encoding,
                              c.body));
        // All three encodings must decode to the same units, bare CRs included, before the footer
        // is added.
        ASSERT_EQ(document.GetTextBody(), u"line one\rline two\r\r\nend\r\n");
        document.SetTextBody(document.GetTextBody() + u"\r\nfooter");
        std::string saved;
        ASSERT_TRUE(document.SerializeChecked(saved));
        // For base64 the expected piece is empty, so this search checks only that a header block
        // ends somewhere; the read-back below does the real check.
        EXPECT_NE(saved.find("\r\n\r\n" + c.savedBody), std::string::npos) << saved;
        MimeDocument again;
        again.Load(saved);
        EXPECT_EQ(again.GetTextBody(), u"line one\rline two\r\r\nend\r\n\r\nfooter");
    }

    // A large text is encoded in pieces: a CR LF split between two pieces
    // stays one line end, an LF that starts a piece still gets its CR.
    for (size_t before : {262143u, 262144u, 262145u}) {
        SCOPED_TRACE(before);
        // The CR of the "\r\n" sits at offset `before`. The three lengths put that offset one
        // below, at and one above 262144, so the line end falls on each side of that count once.
        const std::u16string text = std::u16string(before, u'x') + u"\r\ny\nz";
        document.Load(Message("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit", "x"));
        document.SetTextBody(text);
        const std::u16string expected = std::u16string(before, u'x') + u"\r\ny\r\nz";
        EXPECT_EQ(document.GetTextBody(), expected);
        // A lone LF at the same offsets must still gain its CR.
        document.SetTextBody(std::u16string(before, u'x') + u"\ny");
        EXPECT_EQ(document.GetTextBody(), std::u16string(before, u'x') + u"\r\ny");
    }
}

// Putting a body on a message without one.
TEST(MimeDocumentBodies, NewBodies)
{
    // `structure` gives the expected tree after saving and reloading: a media type, with each
    // multipart's children listed in brackets.
    const struct {
        const char* name;
        std::string message;
        bool html;  // put HTML (else text)
        // A text body beside a non-text root wraps both into a new multipart/mixed with the text
        // first. A missing alternative body is put in a new multipart/alternative, text before
        // HTML, and an existing related part moves into it whole.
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
        // Held in a std::function so the lambda can call itself for nested multiparts.
        std::function<std::string(GMimeObject*)> describe = [&](GMimeObject* object) {
            std::string text = MimeDocument::MediaType(object);
            if (!GMIME_IS_MULTIPART(object))
                return text;
            text += "[";
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                text += (i ? "," : "") + describe(g_mime_multipart_get_part(GMIME_MULTIPART(object), i));
            return text + "]";
        };
        // The structure is read from the saved bytes, not from the changed tree, so the check
        // covers what another reader would see.
        MimeDocument saved;
        saved.Load(document.Serialize());
        EXPECT_EQ(describe(saved.Root()), c.structure);
        if (c.html)
            EXPECT_EQ(saved.GetHtmlBody(), u"<p>new \u00E9</p>");
        else
            EXPECT_EQ(saved.GetTextBody(), u"new \u00E9");
        // Wrapping the root must leave the message's Subject as it was.
        EXPECT_EQ(saved.GetSubject(), document.GetSubject());
    }
}

// A multipart whose boundary line is not folded into its type has no
// boundary, so no delimiter lines to share with the one around it (whose
// boundary starts with "--", as a closing delimiter of an empty one would).
TEST(MimeDocumentLayout, AMultipartWithoutBoundarySharesNoDelimiters)
{
    // The boundary parameter starts a line with no leading blank, so it is no continuation of the
    // Content-Type field. The outer boundary starts with "--", like the closing delimiter "--b--"
    // of an empty inner one.
    const std::string unfolded = Part("Content-Type: multipart/alternative;\r\nboundary=\"b\"",
                                      "--b\r\n" + kPlain + "\r\n--b\r\n" + kHtml + "\r\n--b--");
    const std::string message = AsMessage(Multipart("mixed", "----=_Outer", {kPlain, unfolded}));
    MimeDocument document;
    document.Load(message);
    document.SetTextBody(document.GetTextBody() + u"\r\nfooter");
    std::string saved;
    std::string why;
    ASSERT_TRUE(document.SerializeChecked(saved, &why)) << why;
    EXPECT_NE(saved.find("TEXTBODY\r\nfooter"), std::string::npos);
    // The inner part, stray line and all, must be written back byte for byte.
    EXPECT_NE(saved.find(unfolded), std::string::npos);
}

// A forwarded message in base64 is an attachment to GMime: its 20,000
// lines are no header fields, so the text beside it takes its footer.
TEST(MimeDocumentLayout, ALongEncodedMessagePartIsAnAttachment)
{
    // Twenty thousand identical base64 lines under message/global; the footer must go to kPlain
    // beside it, and the long part must stay unchanged.
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "RnJvbTogYUBleGFtcGxlLm9yZw0KDQpUZXh0Lg0K\r\n";
    const std::string forwarded = Part("Content-Type: message/global\r\nContent-Transfer-Encoding: base64", lines);
    const std::string message = AsMessage(Multipart("mixed", "M", {kPlain, forwarded}));
    MimeDocument document;
    document.Load(message);
    document.SetTextBody(document.GetTextBody() + u"\r\nfooter");
    std::string saved;
    std::string why;
    ASSERT_TRUE(document.SerializeChecked(saved, &why)) << why;
    EXPECT_NE(saved.find("TEXTBODY\r\nfooter"), std::string::npos);
    EXPECT_NE(saved.find(forwarded), std::string::npos);
}

// Covers the forms a rewrite would be most likely to tidy away, each of which must survive both an
// unchanged save and a changed body.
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
    // Untouched, the document must save as loaded and report no change.
    EXPECT_EQ(document.Serialize(), message);
    EXPECT_FALSE(document.IsChanged());

    document.SetTextBody(u"changed");
    const std::string saved = document.Serialize();
    // Only the text part's body is replaced: its delimiter keeps the blank and tab after it, and
    // its header keeps the charset it had.
    EXPECT_NE(saved.find("preamble\r\n--B \t\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nchanged"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\r\n--B\r\n" + attachment + "\r\n--B--  \r\nepilogue\r\n"), std::string::npos) << saved;

    // Once saved, that is the new starting point.
    document.MarkSaved(saved);
    EXPECT_FALSE(document.IsChanged());
    EXPECT_EQ(document.Serialize(), saved);
    // The new attachment is inserted before the closing delimiter, so everything up to "--B--"
    // must match the baseline, and the two attachments are x.bin and the new one.
    document.AddAttachment("data", "application/octet-stream", "more.bin");
    const std::string again = document.Serialize();
    EXPECT_EQ(again.substr(0, saved.find("--B--")), saved.substr(0, saved.find("--B--")));
    EXPECT_EQ(document.Attachments().size(), 2u);
}

// A changed header block is the loaded one with only the changed fields
// replaced where they stood (new ones at its end): lines no reader needs, a
// mailbox separator and folding stay as they came.
TEST(MimeDocumentLayout, ChangedFieldsStayInPlace)
{
    // The header block holds a mailbox "From " line, a folded Received field, a lower-case field
    // name, a field with extra blanks and two From fields; all of these must keep their place and
    // spelling.
    const std::string message = "From someone@example.com Sat Jan  2 17:42:00 2016\r\n"
                                "Received: from a by b;\r\n\tSat, 2 Jan 2016 17:42:00 -0400\r\n"
                                "content-type: text/plain\r\n"
                                "X-Odd:  spaced  \r\n"
                                "From: \"Doe, Jo\" <jo@example.com>\r\n"
                                "Subject: s\r\n"
                                "From: second@example.com\r\n"
                                "\r\n"
                                "body\r\n";
    MimeDocument document;
    document.Load(message);
    // Setting From to the value it already has leaves the document unchanged.
    document.SetAddressField("From", u"\"Doe, Jo\" <jo@example.com>");
    EXPECT_FALSE(document.IsChanged());
    // Text with é makes the charset utf-8: the existing content-type line gains the parameter in
    // place and keeps its lower-case name, while the new Content-Transfer-Encoding goes at the end
    // of the block.
    document.SetTextBody(u"body \u00E9");
    const std::string saved = document.Serialize();
    // Compares the header block up to and including the blank line that ends it.
    EXPECT_EQ(saved.substr(0, saved.find("\r\n\r\n") + 4),
              "From someone@example.com Sat Jan  2 17:42:00 2016\r\n"
              "Received: from a by b;\r\n\tSat, 2 Jan 2016 17:42:00 -0400\r\n"
              "content-type: text/plain; charset=utf-8\r\n"
              "X-Odd:  spaced  \r\n"
              "From: \"Doe, Jo\" <jo@example.com>\r\n"
              "Subject: s\r\n"
              "From: second@example.com\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n");
}

// A blank line between the header block and the first delimiter stays,
// whether the first part is kept, changed or wrapped into a new multipart.
TEST(MimeDocumentLayout, BlankLineBeforeTheFirstDelimiter)
{
    // The first "\r\n--M\r\n" is the one right after the header block, so inserting CR LF there
    // adds a blank line before the first delimiter.
    std::string message = AsMessage(Multipart("mixed", "M", {kPlain, kPdf}));
    message.insert(message.find("\r\n--M\r\n"), "\r\n");
    for (bool html : {false, true}) {
        MimeDocument document;
        document.Load(message);
        document.SetTextBody(u"changed");
        if (html)
            document.SetHtmlBody(u"<p>new</p>");  // the text part moves into a new alternative
        std::string saved;
        ASSERT_TRUE(document.SerializeChecked(saved)) << html;
        // `header` is the length of the header block with its blank line; the five bytes after it
        // must be the extra CR LF and "--M", whether the text part was changed or wrapped.
        const size_t header = message.find("\r\n\r\n") + 4;
        EXPECT_EQ(saved.substr(0, header + 5), message.substr(0, header) + "\r\n--M") << saved;
    }
}

// A part wrapped into a new multipart keeps the delimiter line in front of
// it, trailing blanks and all.
TEST(MimeDocumentLayout, DelimiterBlanksStayWhenAPartIsWrapped)
{
    // The first delimiter gets three trailing blanks. After that replace, the next "\r\n--tw\r\n"
    // is the delimiter before the PDF, which gets a blank and a tab.
    std::string message = AsMessage(Multipart("mixed", "tw", {kHtml, kPdf}));
    message.replace(message.find("--tw\r\n"), 6, "--tw   \r\n");
    message.replace(message.find("\r\n--tw\r\n"), 8, "\r\n--tw \t\r\n");
    for (bool text : {true, false}) {
        SCOPED_TRACE(text ? "text put beside" : "picture related");
        MimeDocument document;
        document.Load(message);
        document.SetHtmlBody(u"<p>changed</p>");
        if (text)
            document.SetTextBody(u"new");  // the HTML part moves into a new alternative
        else
            document.AddRelatedPart("GIF89a", "image/gif", "logo@kv", Cdo::RelatedReference::ContentId);
        std::string saved;
        ASSERT_TRUE(document.SerializeChecked(saved));
        // The padded first delimiter must now stand in front of the new multipart that wraps the
        // HTML part, not in front of the HTML part itself.
        EXPECT_NE(saved.find("\r\n\r\n--tw   \r\nContent-Type: multipart/"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\r\n--tw \t\r\n"), std::string::npos) << saved;
    }
    // The message must also pass the fuzz entry's checks.
    EXPECT_TRUE(Cdo::MimeDocumentSurvives(message));
}

// New text never reads as a delimiter of the multipart around it.
TEST(MimeDocumentLayout, TextThatLooksLikeADelimiter)
{
    // The lines "--M" and "--M--" would end the mixed part early if written as they are.
    MimeDocument document;
    document.Load(AsMessage(Multipart("mixed", "M", {kPlain, kPdf})));
    document.SetTextBody(u"a\r\n--M\r\n--M--\r\nb");
    const std::string saved = document.Serialize();
    // The leading '-' of each such line is written as =2D, so the line no longer starts with the
    // delimiter's "--".
    EXPECT_NE(saved.find("\r\n=2D-M\r\n=2D-M--\r\n"), std::string::npos) << saved;
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetTextBody(), u"a\r\n--M\r\n--M--\r\nb");
    EXPECT_EQ(MimeDocument::TransferEncoding(again.TextBodyPart()), "quoted-printable");
    // Reading back must find the whole text and still exactly one attachment after it.
    EXPECT_EQ(again.Attachments().size(), 1u);
}

// Input whose structure a change would have to invent, or whose body would
// not read back the same, is left as it was, with the reason.
TEST(MimeDocumentLayout, DamagedInputIsLeftAsItWas)
{
    // The zip attachment follows the part whose header runs into a 5,000-byte line.
    const std::string attachment = Part("Content-Type: application/zip; name=\"Attachment.zip\"\r\n"
                                        "Content-Transfer-Encoding: base64",
                                        "UEsDBA==");
    // A 14-character replace folds the quoted boundary "M N" across two lines, so the value read
    // after unfolding is not the one the delimiter lines spell.
    std::string folded = AsMessage(Multipart("mixed", "M N", {kPlain, kPdf}));
    folded.replace(folded.find("boundary=\"M N\""), 14, "boundary=\"M\r\n N\"");
    // A text and an HTML part under a boundary parameter written as given;
    // `delimiter` is the boundary GMime reads from it.
    const auto withBoundary = [](const std::string& parameter, const std::string& delimiter) {
        return Message("Content-Type: multipart/alternative; " + parameter,
            "--" + delimiter + "\r\n" + kPlain + "\r\n--" + delimiter + "\r\n" + kHtml + "\r\n--" + delimiter +
                "--\r\n");
    };
    // The same valid base64 body under whatever Content-Transfer-Encoding value a case gives.
    const auto encodedText = [](const std::string& encoding) {
        return Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: " + encoding, "VEVYVEJPRFk=");
    };
    // `why` is a piece that the reason given by SerializeChecked must contain.
    const struct {
        const char* name;
        std::string message;
        const char* why;
    } cases[] = {
        {"mixed without a boundary", Message("Content-Type: multipart/mixed", "--x\r\n\r\nhidden\r\n--x--\r\n"),
            "names no boundary"},
        {"damaged boundary parameter",
            Message("Content-Type: multipart/mixed; bou" + std::string(33, '\xC3') + "ndary=\"x\"; fo\xC3\xC3o=1",
                "--x\r\n\r\nhidden\r\n--x--\r\n"),
            "names no boundary"},
        {"no delimiter lines", Message("Content-Type: multipart/mixed; boundary=\"M\"", "TEXTBODY\r\n" + kPdf),
            "no delimiter lines"},
        {"nested with its parent's boundary",
            AsMessage(Multipart("mixed", "B", {Multipart("mixed", "B", {kPlain}), kHtml})), "disagree"},
        {"folded boundary", folded, "not written as it reads"},
        {"header lines running into a 5 KB line",
            AsMessage(Multipart("mixed", "B",
                {kPlain, "Content-Type: text/plain\r\n" + std::string(5000, 'A') + "\r\n\r\nmore", attachment})),
            "delimiter lines are damaged"},
        {"a stray line in the header block",
            Message("Content-Type: text/plain; charset=us-ascii\r\nno field here", "TEXTBODY"), "no header field"},
        {"two content types", Message("Content-Type: text/html\r\nContent-Type: text/plain", "TEXTBODY"),
            "more than one Content-Type"},
        {"base64 with a cut group",
            Message("Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64", "VEVYVEJPRFk"),
            "base64 encoding is damaged"},
        {"base64 with stray characters",
            Message("Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64", "VEVY*VEJP"),
            "base64 encoding is damaged"},
        {"damaged quoted-printable",
            Message("Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable",
                "caf=E9 =ZZ"),
            "quoted-printable encoding is damaged"},
        {"uuencoded text",
            Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode",
                "begin 644 a.txt\r\n#5$585`\r\n`\r\nend"),
            "is not one a footer is written in"},
        {"x-uue text",
            Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uue",
                "begin 644 a.txt\r\n#5$585`\r\n`\r\nend"),
            "encoding 'x-uue' is not one a footer is written in"},
        // GMime takes the body as it stands, other readers decode it.
        {"uue text",
            Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: uue",
                "begin 644 a.txt\r\n#5$585`\r\n`\r\nend"),
            "encoding 'uue' is one other readers decode and GMime does not"},
        {"8-bit bytes labelled us-ascii", Message("Content-Type: text/plain; charset=us-ascii", "caf\xE9"),
            "charset 'us-ascii'"},
        {"invalid UTF-8", Message("Content-Type: text/plain; charset=utf-8", "caf\xE9 \xC3\xA9"), "charset 'utf-8'"},
        // NEC special characters: outside JIS X 0208, so they would come back as '?'.
        {"ISO-2022-JP beyond JIS X 0208", Message("Content-Type: text/plain; charset=iso-2022-jp", "\x1B$B-!\x1B(B"),
            "charset 'iso-2022-jp'"},
        {"GMime makes no message of it", "no header\r\n\tat all\r\n\r\nTEXTBODY\r\n", "GMime cannot read"},
        // Forms GMime reads one way and Python's email another.
        {"blank before a colon", Message("Content-Type: text/plain\r\nX-Odd :  spaced", "TEXTBODY"),
            "blank before its colon"},
        {"encoding with a comment",
            Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64 (text)", "VEVYVEJPRFk="),
            "Content-Transfer-Encoding field"},
        {"folded encoding", Message("Content-Type: text/plain\r\nContent-Transfer-Encoding:\r\n base64", "VEVYVEJPRFk="),
            "Content-Transfer-Encoding field"},
        {"encoded-word encoding",
            Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: =?us-ascii?q?base64?=", "VEVYVEJPRFk="),
            "Content-Transfer-Encoding field"},
        {"encoding ending in a semicolon", encodedText("base64;"), "holds a ';'"},
        {"encoding after a comma", encodedText(",base64"), "holds a stray ','"},
        {"encoding with a backslash", encodedText("base\\64"), "holds a backslash"},
        {"two encodings", encodedText("base64,quoted-printable"), "names more than one encoding"},
        {"encoding holding a vertical tab", encodedText("base\v64"), "holds a control character"},
        // Boundaries GMime reads one way and Python's email (in one of its
        // policies) another.
        {"boundary with an escaped semicolon", withBoundary("boundary=\"b\\;c\"", "b;c"), "backslash escape"},
        {"boundary with a comment", withBoundary("boundary=(c)b", "b"), "holds a comment"},
        {"boundary with an unclosed quote", withBoundary("boundary=\"b", "\"b"), "quote that is not closed"},
        {"boundary with a blank inside", withBoundary("boundary=b c", "b c"), "holds a blank but is not quoted"},
        {"boundary holding 'boundary='", withBoundary("boundary=boundary=", "boundary="), "such as '='"},
        {"boundary named twice", withBoundary("boundary=b; boundary=c", "b"), "more than once"},
        {"boundary on a line of its own",
            Message("Content-Type: multipart/alternative;\r\nboundary=\"b\"",
                "--b\r\n" + kPlain + "\r\n--b\r\n" + kHtml + "\r\n--b--\r\n"),
            "stands on a line of its own"},
        {"bare CR in a header field", Message("Content-Type: text/plain\r\nSubject: a\rContent-Type: text/html", "TEXTBODY"),
            "bare CR"},
        {"boundary holding a CR",
            AsMessage("Content-Type: multipart/mixed; boundary*=''M%0DN\r\n\r\n--M\rN\r\n" + kPlain + "\r\n--M\rN--\r\n"),
            "boundary holds a line break"},
        {"bare CR line ends only", "From: a@example.com\rSubject: x\rContent-Type: text/plain\r\rTEXTBODY\r",
            "bare CR alone"},
        // GMime drops the cut-off part; completed by a new part after it, its
        // header would open a multipart that swallows the new part.
        {"cut off inside a damaged part",
            AsMessage("Content-Type: multipart/alternative; boundary=\"A\"\r\n\r\n--A\r\n" + kPlain +
                      "\r\n--A\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n--R\r\n"
                      "Content-Type: multipart/mixed; boundary=\"A\"\r\ncut"),
            "ends inside a damaged part"},
    };
    // For each damaged input, both bodies are changed and the footer holds é, so the charset
    // matters too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeDocument document;
        document.Load(c.message);
        document.SetTextBody(document.GetTextBody() + u"\r\nfooter \u00E9");
        document.SetHtmlBody(document.GetHtmlBody() + u"<p>footer</p>");
        std::string saved;
        std::string why;
        // A refusal must still leave `saved` holding the input unchanged, and the reason must name
        // the case's fault.
        EXPECT_FALSE(document.SerializeChecked(saved, &why));
        EXPECT_EQ(saved, c.message);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Plain Serialize also gives the loaded bytes, not a half-applied change.
        EXPECT_EQ(document.Serialize(), c.message);
    }
}

// Inputs the fuzzer once broke (boundaries reused inside, damaged types,
// delimiter-like text): each must survive like any message.
TEST(MimeDocumentLayout, FuzzFindings)
{
    // KV_TEST_SOURCE_DIR points at the sources; every file in data/fuzz is read whole, in binary,
    // and must pass the fuzz entry's checks.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz")) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_TRUE(Cdo::MimeDocumentSurvives(bytes.str())) << entry.path();
    }
}

// Damaged input: every cut of a nested message loads, saves back unchanged,
// and takes a new text body or is left as it was.
TEST(MimeDocumentLayout, EveryPrefixOfAMessage)
{
    // A nested message with mixed, alternative and related levels, so the cuts land at every depth
    // and inside every kind of part.
    const std::string message = AsMessage(Multipart(
        "mixed", "M", {Multipart("alternative", "A", {kPlain, Multipart("related", "R", {kHtml, kPicture})}), kPdf}));
    size_t changed = 0;
    // Runs from the empty string to the whole message, both ends included.
    for (size_t length = 0; length <= message.size(); ++length) {
        const std::string prefix = message.substr(0, length);
        MimeDocument document;
        document.Load(prefix);
        // Every cut, however damaged, must save back unchanged while no change is made.
        ASSERT_EQ(document.Serialize(), prefix) << length;
        document.SetTextBody(u"new");
        std::string saved;
        // A refused change must return the cut as it came; an accepted one must read back as the
        // new text.
        if (!document.SerializeChecked(saved)) {
            ASSERT_EQ(saved, prefix) << length;
            continue;
        }
        ++changed;
        MimeDocument again;
        again.Load(saved);
        ASSERT_EQ(again.GetTextBody(), u"new") << length;
    }
    // More than half of the cuts must take the new body, so that refusals stay the exception.
    EXPECT_GT(changed, message.size() / 2);
}

// Hostile nesting is carried along, not followed.
TEST(MimeDocumentLayout, DeepNesting)
{
    // Three thousand multiparts, each opening the next right after its first delimiter and none
    // closed.
    std::string message = "Subject: deep\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < 3000; ++i)
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                   std::to_string(i) + "\r\n";
    message += "Content-Type: text/plain\r\n\r\nDEEP\r\n";
    MimeDocument document;
    document.Load(message);
    EXPECT_EQ(document.Serialize(), message);
    // The nest is not searched for a body: there is no text body, and the nest counts as a single
    // attachment.
    EXPECT_EQ(document.TextBodyPart(), nullptr);
    EXPECT_EQ(document.Attachments().size(), 1u);
    // A new text body is put on top of the nest; the deep part's bytes must stay, and the new text
    // must read back.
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

    // The encoded word in the display name decodes when read back, and it is written out as it was
    // given.
    document.SetAddressField("From", u"=?utf-8?q?J=C3=A1n?= <jan@example.pl>");
    EXPECT_EQ(document.GetAddressField("From"), u"J\u00E1n <jan@example.pl>");
    document.SetSubject(u"Za\u017C\u00F3\u0142\u0107");
    const std::string saved = document.Serialize();
    // rfind with position 0 tests that the saved message starts with this text: the From field is
    // written where it stood, To follows unchanged, and the new Subject is an encoded word.
    EXPECT_EQ(saved.rfind("From: =?utf-8?q?J=C3=A1n?= <jan@example.pl>\r\nTo: b@example.com\r\nSubject: =?", 0), 0u)
        << saved;
    MimeDocument again;
    again.Load(saved);
    EXPECT_EQ(again.GetSubject(), u"Za\u017C\u00F3\u0142\u0107");
    // Reading the sender gives only the address, without its display name.
    EXPECT_EQ(again.GetSenderAddress(), "jan@example.pl");
}

// An address field is read as GMime's parse of the message read its raw
// value: what an encoded word decodes to is a name, never parsed again for
// separators, groups (whose nesting GMime's parser recurses into, 45,000 of
// them past any thread's stack) or encoded words of its own.
TEST(MimeDocumentLayout, AnAddressFieldsEncodedWordsDecodeToANameOnly)
{
    // Loads a message whose From field is `from` and returns that field as read.
    const auto read = [](const std::string& from) {
        MimeDocument document;
        document.Load("From: " + from + "\r\nTo: b@example.com\r\nContent-Type: text/plain\r\n\r\nx");
        return document.GetAddressField("From");
    };
    // The comma decoded from the encoded word is part of the name, which is quoted, so no second
    // address appears.
    EXPECT_EQ(read("=?utf-8?q?Doe,_Jo?= <jo@example.com>"), u"\"Doe, Jo\" <jo@example.com>");
    // Text decoded from a word that spells another encoded word stays literal and is not decoded
    // again.
    EXPECT_NE(read("=?utf-8?q?=3D=3Fiso-8859-2=3Fq=3FKowal=3F=3D?= <jo@example.com>").find(u"=?iso-8859-2?q?Kowal?="),
              std::u16string::npos);
    // 45,000 group openings "g:" give 90,000 bytes. These are cut into 57-byte chunks, the last
    // holding 54 bytes, and each chunk is base64-encoded into an encoded word on a folded line of
    // its own.
    std::string groups;
    for (int i = 0; i < 45000; ++i)
        groups += "g:";
    std::string words;
    for (size_t i = 0; i < groups.size(); i += 57) {
        const std::string chunk = groups.substr(i, 57);
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(chunk.data()), chunk.size());
        words += "=?utf-8?b?" + std::string(encoded) + "?=\r\n ";
        g_free(encoded);
    }
    const std::u16string name = read(words + "<anna@example.com>");
    // The last 22 units are the closing "g:", the quote that ends the name and the angle-bracket
    // address, so all the decoded text became one quoted name.
    EXPECT_EQ(name.substr(name.size() - 22), u"g:\" <anna@example.com>");
}

TEST(MimeDocumentRelated, PicturesJoinTheHtmlBodysRelatedPart)
{
    MimeDocument document;
    document.Load(AsMessage(Multipart("related", "R", {kHtml, kPicture})));
    // Both new parts join the related part that is the root, next to the HTML and the picture,
    // which makes four children. One is referenced by Content-ID and the other by
    // Content-Location.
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
    // A message with only a plain-text body has no HTML body for a related part to join, so
    // nothing is added and nullptr is returned.
    EXPECT_EQ(plain.AddRelatedPart("x", "image/gif", "r", Cdo::RelatedReference::ContentId), nullptr);
}

}  // namespace
