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
// Replacing a body's text keeps the part's charset and picks a transfer
// encoding that fits: base64 and quoted-printable stay, 7bit and 8bit stay
// while the text allows them, otherwise quoted-printable; text in UTF-16 or
// UTF-32 (no lines readers can split) stays binary or becomes base64, in the
// byte order it came in. A bare LF in the text is written as CR LF; a bare CR
// is the sender's byte and stays. A part without a charset is read as UTF-8 when its 8-bit
// bytes are valid UTF-8, else through the ANSI code page; it gets
// charset=utf-8 when non-ASCII text goes into a part that was ASCII or UTF-8,
// and stays unlabelled ANSI otherwise. A charset that is not known is read through
// the ANSI code page (for searching), but its body is never replaced: the
// bytes may be UTF-16 under a label not known here. New
// text with a line that would read as a delimiter of a multipart around it
// is written quoted-printable with that line's first '-' as "=2D".
//
// Putting a body on a message that has none:
// - no content at all: the new part becomes the message;
// - a text body put next to an HTML body (or the other way round): the two
//   become a multipart/alternative (text first), or join the one they are in;
// - otherwise the new part goes first into the root multipart/mixed, or the
//   message becomes multipart/mixed [new part, old content] (also when the
//   root multipart/mixed is an attachment).
// Adding a related picture puts it into the HTML body's multipart/related,
// which is made around the HTML part when there is none. Adding an attachment
// appends it to the root multipart/mixed, made around the content when the
// root is something else.
//
// What is written for a changed message keeps every byte of the input
// outside the text that changed: unchanged entities are copied, a changed
// header block is the old one with only the changed fields replaced, and a
// multipart written anew keeps its boundary, preamble and delimiter lines.
// A change that cannot be written that way is refused, and the message
// stays as it was loaded (SerializeChecked says why):
// - a multipart that would be written anew or moved has no boundary, no
//   delimiter lines, delimiter lines the parser reads otherwise, or holds a
//   multipart with the same boundary;
// - a body to be replaced is in a transfer encoding that is damaged or not
//   one text is written in, has a charset not known here, or its bytes do
//   not decode in its charset and encode back to the same bytes;
// - the message ends inside a part the readers may take differently (see
//   MimeLayout) and new bytes would follow it: how they read it was fixed
//   only by the end of the input;
// - an entity to be written anew has a header block or transfer encoding
//   readers take differently (see MimeLayout);
// - the message's lines end in a bare CR alone: GMime reads one header block
//   and no body, so a footer would follow the whole message unseen.
// The bytes written are checked by the delimiter lines alone against the
// tree they must show, and against the input for every copied entity.
#pragma once

#include <gmime/gmime.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/GMimeCharsetTable.h"
#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeLayout.h"
#include "platform/com/ContentBuffer.h"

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
    // The message as bytes: the loaded bytes when nothing changed, or when
    // the changes are refused (see SerializeChecked).
    std::string Serialize();
    // The same, checked: false, with the reason in `why`, when the changes
    // cannot be written without moving, dropping or changing bytes outside
    // the changed text; `bytes` then holds the message as it was loaded.
    // An unchanged or refused message gives the buffer it holds, no copy.
    bool SerializeChecked(SharedBytes& bytes, std::string* why = nullptr);
    bool SerializeChecked(std::string& bytes, std::string* why = nullptr);
    // Makes `bytes` (what Serialize gave) the new starting point.
    void MarkSaved(SharedBytes bytes);
    void MarkSaved(std::string bytes);
    bool IsChanged() const;
    // Why the loaded bytes were not read (past the limits of MimeLimits.h):
    // the document is empty, and nothing can be changed. Empty when they were.
    const std::string& NotRead() const { return m_notRead; }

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
    // Address fields: the first field of that name, read decoded (its
    // addresses as GMime parses its raw value; the decoded value is never
    // parsed again); written as given when the text is ASCII (so a raw
    // header value stays as it was), encoded otherwise.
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
    // GMime's own text, no copy: a name may be megabytes long. Valid while
    // the part is not changed.
    static std::string_view FileName(GMimeObject* object);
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

    void ContentChanged(GMimeObject* object) { m_contentChanged.insert(object); }
    // A header field of `holder` (the message object for the message's own
    // fields) was set, replaced or removed.
    void FieldChanged(GMimeObject* holder, const std::string& name);
    // Adds charset=utf-8 to the part's type.
    void AddUtf8Charset(GMimeObject* object);
    // The first reason a change cannot be written keeps the message as it was.
    void Refuse(const std::string& why) const;
    // Why the stored body of a loaded part cannot be replaced; empty when it can.
    std::string ReplaceableBody(GMimePart* part, std::string_view bytes) const;
    // A part's body where it lies in the loaded bytes, when it is still those
    // bytes stored as they are (no transfer encoding to undo): read there,
    // it is not copied out first.
    std::optional<std::string_view> LoadedBodyInPlace(GMimeObject* part) const;
    // New text whose lines would read as a delimiter of a multipart around
    // it is written quoted-printable with the first '-' of such lines encoded.
    void ProtectChangedBodies();
    // Valid while Serialize runs: the entities that changed or hold a change.
    void CollectChangedSubtrees() const;
    bool SubtreeChanged(GMimeObject* object) const { return m_changedSubtrees.count(object) > 0; }
    bool ContentOrBelowChanged(GMimeObject* object) const;
    // The loaded top part, when a new one was made around it.
    bool IsMovedRoot(GMimeObject* object) const;
    // The layout of the loaded child of `parent` whose place `child` took
    // (a multipart made around it); null when there is none.
    const EntityLayout* PlaceTaken(GMimeObject* child, GMimeObject* parent) const;
    // Whether the entity may be written anew (or moved); refuses when not.
    bool MayRewrite(GMimeObject* object, const EntityLayout* layout) const;

    std::string Write();
    void WriteRootHeaders(std::string& out) const;
    void WriteEntity(GMimeObject* object, std::string& out, int depth) const;
    void WriteBody(GMimeObject* object, const EntityLayout* layout, std::string& out, int depth) const;
    void WriteMultipartBody(GMimeObject* object, const EntityLayout* layout, std::string& out, int depth) const;
    enum class FieldScope { All, ContentOnly, OthersOnly };
    // The entity's loaded header block with the changed fields of `holders`
    // replaced in place (new ones at its end), and its empty line.
    void WriteFields(const EntityLayout& layout, FieldScope scope, std::initializer_list<GMimeObject*> holders,
                     std::string& out) const;
    void Copy(size_t from, size_t to, std::string& out) const;
    // Copies a loaded entity that did not change from `from` to its end,
    // noting where the input's last byte went.
    void CopyToEnd(const EntityLayout& layout, size_t from, std::string& out) const;
    // Reads `out` by its delimiter lines alone: the tree must be there, and
    // every entity that was copied must hold the bytes it was copied from.
    bool ReadsAsWritten(std::string_view out) const;
    bool EntityReadsAsWritten(GMimeObject* object, std::string_view out, size_t start, size_t end,
                              int depth) const;

    // GMime's table of charset names is emptied once no document holds it.
    GMimeCharsetTableUse m_charsetTableUse;
    // The converters of the loaded message's charsets, while it is read and changed.
    CharsetConverterHold m_converters;
    GObjectPtr<GMimeMessage> m_message;
    const std::string& Bytes() const { return *m_bytes; }

    SharedBytes m_bytes;  // what was loaded or last saved; never null
    MimeLayout m_layout;
    GObjectPtr<GMimeObject> m_loadedRoot;
    bool m_unreadable = false;  // bytes GMime made no message of
    std::string m_notRead;
    // Lines ended by a bare CR alone: GMime reads one header block and no
    // body, other readers lines; a footer after it would show in none.
    bool m_bareCrLines = false;
    // Lower-case names of the fields changed, by the object that holds them.
    std::map<GMimeObject*, std::set<std::string>> m_changedFields;
    std::set<GMimeObject*> m_contentChanged;
    // New entities by the loaded one whose place they took: its delimiter
    // line (with its blanks) goes in front of them.
    std::map<GMimeObject*, GMimeObject*> m_placeOf;
    mutable std::set<GMimeObject*> m_changedSubtrees;
    mutable std::string m_refusal;
    // Valid while Write runs: where the output stood after the input's last
    // byte was copied; npos before.
    mutable size_t m_inputEndWrittenAt = std::string::npos;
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
