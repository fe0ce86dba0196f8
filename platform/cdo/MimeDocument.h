// A MIME message as the CDO layer holds it: parsed by GMime, changed through
// the operations below, and written back by our own writer, which copies the
// original bytes of every entity that did not change (see MimeLayout) and
// writes only what did: a changed header block from the header list, a
// changed body from its new content, new delimiters around new children.
//
// Which part is the body:
// - a text/plain or text/html part at the root is the text or HTML body;
// - in multipart/alternative the first text/plain child is the text body and
//   the first text/html child the HTML body; a multipart child is searched by
//   the same rules for what is still missing;
// - in multipart/related the root part (named by the start parameter, else
//   the first child) is followed down;
// - in multipart/mixed and any other multipart the first child is followed
//   down; later children are never bodies;
// - a part whose disposition is attachment is never a body, nor is anything
//   inside a message/rfc822 part, inside a multipart that holds another
//   multipart (an embedded message's included) whose delimiters read as its
//   own (readers disagree on where its parts end), or nested deeper than
//   kMaxMimeDepth.
// The entity where that search found the bodies is the body entity.
// Attachments are all leaf parts outside the body entity (an embedded
// message counts as one part) and the parts inside it whose disposition is
// attachment; the pictures of a multipart/related body are not attachments.
//
// Replacing a body's text keeps the part's charset (a part without a charset
// gets charset=utf-8 when the new text is not plain ASCII) and picks a
// transfer encoding that fits: base64 and quoted-printable stay, 7bit and
// 8bit stay while the text allows them, otherwise quoted-printable. Text is
// written with CR LF line ends. A charset that is not known is read and
// written through the ANSI code page, so its bytes survive unchanged. New
// text with a line that would read as a delimiter of a multipart around it
// is written quoted-printable with that line's first '-' as "=2D".
//
// Putting a body on a message that has none:
// - no content at all: the new part becomes the message;
// - a text body put next to an HTML body (or the other way round): the two
//   become a multipart/alternative (text first), or join the one they are in;
// - otherwise the new part goes first into the root multipart/mixed, or the
//   message becomes multipart/mixed [new part, old content] (also when the
//   root multipart/mixed is an attachment or ambiguous).
// A multipart whose parts are written anew keeps its boundary when its header
// names a usable one literally; otherwise it gets a new one. What is written
// for a changed message is read back once and must show the same structure;
// damaged input for which it does not is left as it was (SerializeChecked).
// Adding a related picture puts it into the HTML body's multipart/related,
// which is made around the HTML part when there is none. Adding an attachment
// appends it to the root multipart/mixed, made around the content when the
// root is something else.
#pragma once

#include <gmime/gmime.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/GObjectPtr.h"
#include "platform/com/ContentBuffer.h"
#include "platform/cdo/MimeLayout.h"

namespace Cdo {

// How a related picture is referred to from the HTML.
enum class RelatedReference { ContentId, ContentLocation };

class MimeDocument {
public:
    MimeDocument();
    MimeDocument(const MimeDocument&) = delete;
    MimeDocument& operator=(const MimeDocument&) = delete;

    // Replaces the message by one parsed from `bytes` (empty bytes give an
    // empty message). GMime reads whatever it is given; nothing fails. The
    // document and GMime share the buffer: no copy is made.
    void Load(SharedBytes bytes);
    void Load(std::string bytes);
    // The message as bytes: the loaded bytes as they were when nothing
    // changed. MarkSaved makes them the new starting point.
    std::string Serialize();
    // The same, checked: false when the bytes written for a changed message
    // would not read back as the structure it holds (damaged input whose
    // parts a reader splits differently once something around them changed).
    // An unchanged message gives the buffer it holds.
    bool SerializeChecked(SharedBytes& bytes);
    bool SerializeChecked(std::string& bytes);
    void MarkSaved(SharedBytes bytes);
    void MarkSaved(std::string bytes);
    bool IsChanged() const;

    GMimeMessage* Message() const { return m_message.get(); }
    // The top part; null for a message without content.
    GMimeObject* Root() const;
    GMimeObject* Parent(GMimeObject* object) const;
    // Every part below the root with the multipart it is in.
    std::map<GMimeObject*, GMimeObject*> Parents() const;

    GMimeObject* TextBodyPart() const;
    GMimeObject* HtmlBodyPart() const;
    std::vector<GMimeObject*> Attachments() const;

    std::u16string GetSubject() const;
    void SetSubject(std::u16string_view subject);
    // Address fields: read decoded; written as given when the text is ASCII
    // (so a raw header value stays as it was), encoded otherwise.
    std::u16string GetAddressField(const char* name) const;
    void SetAddressField(const char* name, std::u16string_view value);

    std::u16string GetText(GMimeObject* part) const;
    void SetText(GMimeObject* part, std::u16string_view text);
    std::u16string GetTextBody() const;
    std::u16string GetHtmlBody() const;
    void SetTextBody(std::u16string_view text);
    void SetHtmlBody(std::u16string_view html);

    // Null when the message has no HTML body.
    GMimeObject* AddRelatedPart(std::string_view content, const std::string& mediaType,
                                const std::string& reference, RelatedReference kind);
    GMimeObject* AddAttachment(std::string_view content, const std::string& mediaType, const std::string& fileName);

    // A header field of a part (of the message for the root); null when absent.
    std::optional<std::u16string> GetHeader(GMimeObject* object, const std::string& name) const;
    // An empty value removes the field.
    void SetHeader(GMimeObject* object, const std::string& name, std::u16string_view value);
    // Header of the message itself (Date, Message-ID and the like).
    void SetMessageHeader(const std::string& name, const std::string& value);

    // Addresses of the sender (From) and of the recipients (To, Cc, Bcc).
    std::string GetSenderAddress() const;
    std::vector<std::string> GetRecipientAddresses() const;

    static std::string MediaType(GMimeObject* object);
    static std::string Charset(GMimeObject* object);
    static std::string FileName(GMimeObject* object);
    static std::string TransferEncoding(GMimeObject* object);

private:
    GMimeObject* BodyEntity() const;
    void FindBodies(GMimeObject* object, GMimeObject*& text, GMimeObject*& html, int depth = 0) const;
    GMimePart* NewTextPart(const char* subtype, std::u16string_view text);
    GMimeMultipart* NewMultipart(const char* subtype);
    // Puts `replacement` where `object` is (the root included).
    void Replace(GMimeObject* object, GMimeObject* replacement);
    void SetRoot(GMimeObject* root);
    void InsertChild(GMimeMultipart* parent, int index, GMimeObject* child);
    void PutBodyBeside(GMimeObject* existingBody, GMimePart* newPart, bool newFirst);
    void PutFirstBody(GMimePart* newPart);
    void PutBody(bool html, std::u16string_view text);

    // A multipart whose children are written anew needs a boundary in its header.
    void ContentChanged(GMimeObject* object);
    void SetNewBoundary(GMimeObject* object);
    // Adds charset=utf-8 to the part's type.
    void AddUtf8Charset(GMimeObject* object);
    void HeadersChanged(GMimeObject* object) { m_headersChanged.insert(object); }
    // New text whose lines would read as a delimiter of a multipart around
    // it is written quoted-printable with the first '-' of such lines encoded.
    void ProtectChangedBodies();
    // Valid while Serialize runs: the entities that changed or hold a change.
    void CollectChangedSubtrees() const;
    bool SubtreeChanged(GMimeObject* object) const { return m_changedSubtrees.count(object) > 0; }
    bool ContentOrBelowChanged(GMimeObject* object) const;

    void WriteRootHeaders(std::string& out) const;
    void WriteEntity(GMimeObject* object, std::string& out, int depth) const;
    void WriteHeaders(GMimeObject* object, const EntityLayout* layout, std::string& out) const;
    void WriteBody(GMimeObject* object, const EntityLayout* layout, std::string& out, int depth) const;
    void Copy(size_t from, size_t to, std::string& out) const;

    GObjectPtr<GMimeMessage> m_message;
    const std::string& Bytes() const { return *m_bytes; }

    SharedBytes m_bytes;  // what was loaded or last saved; never null
    MimeLayout m_layout;
    bool m_messageHeadersChanged = false;
    std::set<GMimeObject*> m_headersChanged;
    std::set<GMimeObject*> m_contentChanged;
    mutable std::set<GMimeObject*> m_changedSubtrees;
    // Multiparts given a new boundary: their old delimiter lines are not reused.
    std::set<GMimeObject*> m_newBoundary;
    // Multiparts with a part inside whose delimiter lines read as their own:
    // readers disagree on where their parts end, so nothing in them is
    // offered as a body or changed.
    std::map<GMimeObject*, GObjectPtr<GMimeObject>> m_ambiguous;
    void FindAmbiguousMultiparts();
    // New objects are kept alive here until the next save, so the sets above
    // never hold a pointer that was reused.
    std::vector<GObjectPtr<GObject>> m_keepAlive;
};

}  // namespace Cdo
