/*
 * Edits of the loaded message: replacing a part's text, putting a text or HTML body on a message
 * that has none, and adding related pictures and attachments. Each edit changes GMime's tree and
 * records what it touched: ContentChanged for entities whose body or children changed,
 * FieldChanged for header fields, m_placeOf for new multiparts standing where a loaded entity
 * stood. New objects and displaced ones go into m_keepAlive, so the pointer sets keep no address
 * that was reused. A body that may not be replaced is still changed in the tree; the reason goes
 * to Refuse, and serializing then gives the message as it was loaded.
 */
#include "platform/cdo/MimeDocument.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/cdo/MimeCharset.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeTransferEncoding.h"
#include "platform/win32/CodePage.h"

namespace Cdo {

using namespace detail;

namespace {

// The Content-Type field the type was read from (the last one), with any
// earlier ones removed, so that every reader sees the one that is written.
GMimeHeader* SoleContentTypeHeader(GMimeObject* object)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    std::vector<int> found;
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
        if (EqualsNoCase(g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)), "Content-Type"))
            found.push_back(i);
    if (found.empty())
        return nullptr;
    // Removes every field but the last, from the back, so the indices still to be removed keep
    // their places.
    for (size_t i = found.size() - 1; i-- > 0;)
        g_mime_header_list_remove_at(list, found[i]);
    // The kept field moved up by one for each field removed before it: found {2, 5, 9} removes 5
    // and 2, and the last field is then at 9 - 2 = 7.
    return g_mime_header_list_get_header_at(list, found.back() - static_cast<int>(found.size() - 1));
}

}  // namespace

void MimeDocument::SetText(GMimeObject* object, std::u16string_view text)
{
    // Only a leaf part holds text; a multipart or an embedded message is left as it is, silently.
    if (!object || !GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const std::string charset = Charset(object);
    // What the body holds now, as far as it is needed: whether it may be
    // replaced, (without a charset) whether it was UTF-8, and the byte order
    // mark it starts with. Let go before the new text is encoded.
    bool currentIsUtf8 = false;
    std::string currentStart;
    {
        // Read where it lies in the loaded bytes when it can be; otherwise a decoded copy, which
        // this block lets go before the new text is encoded.
        const std::optional<std::string_view> loaded = LoadedBodyInPlace(object);
        const std::string decoded = loaded ? std::string() : DecodedContent(part);
        const std::string_view current = loaded ? *loaded : decoded;
        // Only the first replacement of a loaded body is checked: after it, the body is text this
        // document wrote. A part made here has no layout and always passes.
        if (!m_contentChanged.count(object)) {
            const std::string why = ReplaceableBody(part, current);
            if (!why.empty())
                Refuse(why);
        }
        // Only used without a charset. A body of pure ASCII also counts as valid UTF-8.
        currentIsUtf8 = charset.empty() && IsValidUtf8(current);
        // Four bytes are enough to hold a UTF-32 byte order mark, so the new text can keep the
        // byte order the old one came in.
        currentStart = std::string(current.substr(0, 4));
    }
    // Line ends become CR LF on the way; most texts have them already.
    const bool bareLineEnds = HasBareLineEnd(text);
    // How the text becomes bytes. Where the charset allows, a piece at a
    // time: a large body is then never held whole beside its bytes, nor its
    // bytes beside their transfer encoding.
    std::function<void(std::u16string_view, std::string&)> encode;
    if (charset.empty()) {
        // ASCII and UTF-8 stay UTF-8, labelled once the text needs it; other
        // 8-bit bytes were read through the ANSI code page and go back so.
        if (IsAscii(text)) {
            encode = [](std::u16string_view piece, std::string& out) { out = Platform::Utf16ToUtf8(piece); };
        } else if (currentIsUtf8) {
            // Non-ASCII text going into an unlabelled body that was UTF-8 needs the label, or
            // readers would take the bytes as ANSI.
            AddUtf8Charset(object);
            encode = [](std::u16string_view piece, std::string& out) { out = Platform::Utf16ToUtf8(piece); };
        } else {
            // Unlabelled 8-bit bytes that were not UTF-8 were read through the ANSI code page, so
            // the text goes back the same way and stays unlabelled.
            encode = [](std::u16string_view piece, std::string& out) { out = Platform::ToNarrow(piece, CP_ACP); };
        }
    } else if (EncodesPieceByPiece(charset, text)) {
        // Only charsets that encode each piece on its own, with no state or mark carried between
        // pieces. `charset` outlives every use, since the pieces are made within this call.
        encode = [&charset](std::u16string_view piece, std::string& out) { EncodeCharset(piece, charset, out); };
    }
    constexpr size_t kPiece = 256 * 1024;
    std::string whole;  // in a charset with state or a mark, or a short text: at once
    // A short text is encoded once into `whole`; clearing `encode` sends it down the same path as
    // a text encoded at once.
    if (encode && text.size() <= kPiece) {
        // One piece: its bytes made once, not again for every pass over them.
        const std::u16string crLf = bareLineEnds ? ToCrLf(text) : std::u16string();
        encode(bareLineEnds ? std::u16string_view(crLf) : text, whole);
        encode = nullptr;
    } else if (!encode) {
        // A charset with state or a mark is encoded whole; `currentStart` lets the encoder keep
        // the byte order of the old body. When the charset cannot encode the text, the ANSI code
        // page is used.
        const std::u16string normalised = bareLineEnds ? ToCrLf(text) : std::u16string();
        const std::u16string_view crLfText = bareLineEnds ? std::u16string_view(normalised) : text;
        if (!EncodeCharset(crLfText, charset, whole, currentStart))
            whole = Platform::ToNarrow(crLfText, CP_ACP);
    }
    // Each pass over the bytes runs this loop again, making the bytes one piece at a time, so
    // neither the encoding choice nor the transfer encoding needs them held whole.
    const BytePieces bytes = encode ? BytePieces([&](const std::function<void(std::string_view)>& take) {
        std::u16string crLf;
        std::string piece;
        for (size_t at = 0; at < text.size();) {
            // With 256 Ki units a piece: when unit 262143 of a piece is a high surrogate, the
            // piece is cut one short so the pair starts the next one. Requiring length > 1 keeps a
            // piece from shrinking to nothing.
            size_t length = std::min(kPiece, text.size() - at);
            // A surrogate pair stays in one piece.
            if (at + length < text.size() && length > 1 && (text[at + length - 1] & 0xFC00) == 0xD800)
                --length;
            std::u16string_view units = text.substr(at, length);
            if (bareLineEnds) {
                // An LF that starts a piece may end the line its CR began.
                const bool lfAfterCr = at > 0 && text[at - 1] == u'\r' && units.front() == u'\n';
                crLf = lfAfterCr ? u"\n" + ToCrLf(units.substr(1)) : ToCrLf(units);
                units = crLf;
            }
            encode(units, piece);
            take(piece);
            at += length;
        }
    })
                                    : WholeBytes(whole);
    const GMimeContentEncoding stored = g_mime_part_get_content_encoding(part);
    // The choice follows the rules of the file's header comment; a charset that is not
    // ASCII-compatible (UTF-16, UTF-32) has no lines readers could split.
    const GMimeContentEncoding encoding = ChooseTextEncoding(stored, bytes, IsAsciiCompatible(charset));
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE)
        SetContent(part, EncodeContent(bytes, encoding), encoding);
    else if (encode)
        SetContent(part, EncodeContent(bytes, GMIME_CONTENT_ENCODING_DEFAULT), encoding);  // stored as it is
    else
        SetContent(part, std::move(whole), encoding);
    // The field is rewritten only when the encoding changed, so an unchanged field keeps the
    // sender's bytes.
    if (encoding != stored) {
        g_mime_part_set_content_encoding(part, encoding);
        FieldChanged(object, "Content-Transfer-Encoding");
    }
    ContentChanged(object);
}

std::string MimeDocument::ReplaceableBody(GMimePart* part, std::string_view bytes) const
{
    GMimeObject* object = GMIME_OBJECT(part);
    const EntityLayout* layout = m_layout.Find(object);
    if (!layout)
        return std::string();  // a part made here
    // Damage found when the message was loaded comes first.
    if (layout->damage)
        return layout->damage;
    const char* written = g_mime_object_get_header(object, "Content-Transfer-Encoding");
    std::string_view name = written ? std::string_view(written) : std::string_view();
    // Blanks and line breaks around the written name are cut, so EncodingDamage sees the name
    // alone.
    name.remove_prefix(std::min(name.size(), name.find_first_not_of(" \t\r\n")));
    name = name.substr(0, name.find_last_not_of(" \t\r\n") + 1);
    // The stored body is checked in its encoded form, from where it starts to the end of its
    // entity, against the encoding GMime took from the name written.
    const std::string damage =
        EncodingDamage(std::string_view(Bytes()).substr(layout->bodyStart, layout->end - layout->bodyStart),
                       g_mime_part_get_content_encoding(part), name);
    if (!damage.empty())
        return damage;
    // The text goes back in the same charset: only where that gives back the
    // same bytes does the sender's text stay as it was.
    const std::string charset = Charset(object);
    // Read through the ANSI code page it would be written as single bytes:
    // text in UTF-16 under a label not known here would be garbled.
    if (!IsKnownCharset(charset))
        return "the body's charset '" + charset + "' is not one known here";
    if (ByteOrderInDoubt(bytes, charset))
        return "the body's line ends are in the other byte order than its charset '" + charset +
               "' gives, and readers disagree on it";
    // A part without a charset passes without the round trip test.
    if (charset.empty() || ReadsBack(bytes, charset))
        return std::string();
    return "the body does not decode in its charset '" + charset + "' and encode back to the same bytes";
}

GMimePart* MimeDocument::NewTextPart(const char* subtype, std::u16string_view text)
{
    GMimePart* part = GMIME_PART(g_mime_text_part_new_with_subtype(subtype));
    // The document holds the reference the part was made with until the next save.
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(part)));
    // Labelled UTF-8 before the text goes in, so SetText writes UTF-8 and never needs to add the
    // label.
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
    SetText(GMIME_OBJECT(part), text);
    return part;
}

GMimeMultipart* MimeDocument::NewMultipart(const char* subtype)
{
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(multipart)));
    // A null boundary lets GMime make one. The multipart counts as changed, so it is written anew.
    g_mime_multipart_set_boundary(multipart, nullptr);
    ContentChanged(GMIME_OBJECT(multipart));
    return multipart;
}

void MimeDocument::SetRoot(GMimeObject* root)
{
    // The displaced root stays alive so the sets of pointers cannot meet its address reused.
    if (GMimeObject* old = Root())
        m_keepAlive.push_back(GObjectPtr<GObject>::Share(G_OBJECT(old)));
    g_mime_message_set_mime_part(m_message.get(), root);
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(m_message.get()));
    // A message that gets a MIME part needs MIME-Version; one the sender wrote is kept as it is.
    if (!g_mime_header_list_contains(headers, "MIME-Version")) {
        g_mime_object_append_header(GMIME_OBJECT(m_message.get()), "MIME-Version", "1.0", nullptr);
        FieldChanged(GMIME_OBJECT(m_message.get()), "MIME-Version");
    }
}

void MimeDocument::Replace(GMimeObject* object, GMimeObject* replacement)
{
    m_keepAlive.push_back(GObjectPtr<GObject>::Share(G_OBJECT(object)));
    const auto earlier = m_placeOf.find(object);
    // A multipart put where a new one stood takes over the loaded entity the earlier one replaced:
    // when HTML is wrapped in related and related then in alternative, alternative is recorded in
    // the HTML part's place.
    m_placeOf[replacement] = earlier == m_placeOf.end() ? object : earlier->second;
    GMimeObject* parent = Parent(object);
    if (!parent) {
        SetRoot(replacement);
        return;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(parent);
    const int index = g_mime_multipart_index_of(multipart, object);
    // The multipart hands back the replaced child with a reference the caller must drop; `object`
    // itself stays alive through m_keepAlive.
    GMimeObject* old = g_mime_multipart_replace(multipart, index, replacement);
    if (old)
        g_object_unref(old);
    ContentChanged(parent);
}

void MimeDocument::AddUtf8Charset(GMimeObject* object)
{
    if (GMimeHeader* header = SoleContentTypeHeader(object)) {
        // The sender's field stays as it was with the parameter appended; its line break is cut
        // first and CR LF put back after the parameter.
        std::string raw = g_mime_header_get_raw_value(header) ? g_mime_header_get_raw_value(header) : "";
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
            raw.pop_back();
        g_mime_header_set_raw_value(header, (raw + "; charset=utf-8\r\n").c_str());
    } else {
        // Without a Content-Type field a new one is made from the media type GMime holds.
        g_mime_object_set_header(object, "Content-Type", (MediaType(object) + "; charset=utf-8").c_str(), nullptr);
    }
    FieldChanged(object, "Content-Type");
}

void MimeDocument::InsertChild(GMimeMultipart* parent, int index, GMimeObject* child)
{
    g_mime_multipart_insert(parent, index, child);
    ContentChanged(GMIME_OBJECT(parent));
}

void MimeDocument::PutBodyBeside(GMimeObject* existingBody, GMimePart* newPart, bool newFirst)
{
    GMimeObject* entity = existingBody;
    GMimeObject* parent = Parent(existingBody);
    // An HTML body that is the root of a multipart/related brings that multipart along, so its
    // pictures stay with it.
    if (parent && IsMultipartOf(parent, "related") && RelatedRoot(parent) == existingBody) {
        entity = parent;
        parent = Parent(parent);
    }
    // Already in a multipart/alternative: the new part joins it, first for a text body, last for
    // an HTML body.
    if (parent && IsMultipartOf(parent, "alternative")) {
        GMimeMultipart* alternative = GMIME_MULTIPART(parent);
        InsertChild(alternative, newFirst ? 0 : g_mime_multipart_get_count(alternative), GMIME_OBJECT(newPart));
        return;
    }
    GMimeMultipart* alternative = NewMultipart("alternative");
    // The replacement comes before the adding, while `entity` still has its parent to be found by.
    Replace(entity, GMIME_OBJECT(alternative));
    if (newFirst) {
        g_mime_multipart_add(alternative, GMIME_OBJECT(newPart));
        g_mime_multipart_add(alternative, entity);
    } else {
        g_mime_multipart_add(alternative, entity);
        g_mime_multipart_add(alternative, GMIME_OBJECT(newPart));
    }
}

void MimeDocument::PutFirstBody(GMimePart* newPart)
{
    GMimeObject* root = Root();
    if (!root) {
        SetRoot(GMIME_OBJECT(newPart));
        return;
    }
    // A root multipart/mixed that is an attachment, or whose parts readers take differently, is
    // wrapped like any other root.
    if (IsMultipartOf(root, "mixed") && !IsAttachmentDisposition(root) && !m_ambiguous.count(root)) {
        InsertChild(GMIME_MULTIPART(root), 0, GMIME_OBJECT(newPart));
        return;
    }
    GMimeMultipart* mixed = NewMultipart("mixed");
    Replace(root, GMIME_OBJECT(mixed));
    g_mime_multipart_add(mixed, GMIME_OBJECT(newPart));
    g_mime_multipart_add(mixed, root);
}

void MimeDocument::SetTextBody(std::u16string_view text) { PutBody(false, text); }

void MimeDocument::SetHtmlBody(std::u16string_view html) { PutBody(true, html); }

void MimeDocument::PutBody(bool html, std::u16string_view text)
{
    // A body that exists is replaced in place; nothing is moved.
    if (GMimeObject* part = html ? HtmlBodyPart() : TextBodyPart()) {
        SetText(part, text);
        return;
    }
    GMimePart* part = NewTextPart(html ? "html" : "plain", text);
    // The text body goes in front of the HTML body, the HTML body after the text body.
    if (GMimeObject* other = html ? TextBodyPart() : HtmlBodyPart())
        PutBodyBeside(other, part, !html);
    else
        PutFirstBody(part);
}

namespace {

GMimePart* NewBinaryPart(std::string_view content, const std::string& mediaType)
{
    // "image/png" gives image and png; a type without a slash gives application/octet-stream.
    const size_t slash = mediaType.find('/');
    const std::string type = slash == std::string::npos ? "application" : mediaType.substr(0, slash);
    const std::string subtype = slash == std::string::npos ? "octet-stream" : mediaType.substr(slash + 1);
    GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
    // The content is stored base64 and the header says so, whatever the bytes are.
    SetContent(part, EncodeContent(content, GMIME_CONTENT_ENCODING_BASE64), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

}  // namespace

GMimeObject* MimeDocument::AddRelatedPart(std::string_view content, const std::string& mediaType,
                                          const std::string& reference, RelatedReference kind)
{
    GMimeObject* html = HtmlBodyPart();
    if (!html)
        return nullptr;
    GMimeObject* parent = Parent(html);
    GMimeMultipart* related;
    // A multipart/related is reused only when the HTML part is its root; otherwise a new one is
    // made around the HTML part.
    if (parent && IsMultipartOf(parent, "related") && RelatedRoot(parent) == html) {
        related = GMIME_MULTIPART(parent);
    } else {
        related = NewMultipart("related");
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(related), "type", "text/html");
        Replace(html, GMIME_OBJECT(related));
        g_mime_multipart_add(related, html);
    }
    GMimePart* part = NewBinaryPart(content, mediaType);
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(part)));
    // The reference is set as given: as Content-Location, or as the Content-ID.
    if (kind == RelatedReference::ContentLocation)
        g_mime_object_set_header(GMIME_OBJECT(part), "Content-Location", reference.c_str(), nullptr);
    else
        g_mime_object_set_content_id(GMIME_OBJECT(part), reference.c_str());
    g_mime_multipart_add(related, GMIME_OBJECT(part));
    ContentChanged(GMIME_OBJECT(related));
    return GMIME_OBJECT(part);
}

GMimeObject* MimeDocument::AddAttachment(std::string_view content, const std::string& mediaType,
                                         const std::string& fileName)
{
    GMimePart* part = NewBinaryPart(content, mediaType);
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(part)));
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    if (!fileName.empty())
        g_mime_part_set_filename(part, fileName.c_str());
    GMimeObject* root = Root();
    // The attachment goes last in a root multipart/mixed whose parts readers agree on.
    if (root && IsMultipartOf(root, "mixed") && !m_ambiguous.count(root)) {
        g_mime_multipart_add(GMIME_MULTIPART(root), GMIME_OBJECT(part));
        ContentChanged(root);
    } else {
        // Otherwise a new multipart/mixed becomes the root, holding the old root first (when there
        // was one) and then the attachment.
        GMimeMultipart* mixed = NewMultipart("mixed");
        if (root)
            Replace(root, GMIME_OBJECT(mixed));
        else
            SetRoot(GMIME_OBJECT(mixed));
        if (root)
            g_mime_multipart_add(mixed, root);
        g_mime_multipart_add(mixed, GMIME_OBJECT(part));
    }
    return GMIME_OBJECT(part);
}

}  // namespace Cdo
