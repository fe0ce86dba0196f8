/*
 * Holds one MIME message as a GMime tree beside the bytes it was loaded or last saved from. Load
 * parses the bytes within the read limits, keeps any refusal, scans the byte layout and marks
 * multiparts whose delimiters collide with an ancestor's. MarkSaved takes newly written bytes as
 * the new baseline without parsing again. The body and attachment walks are bounded by
 * kMaxMimeDepth and stop at ambiguous multiparts. The setters write through GMime and record each
 * changed field under the object that holds it, and IsChanged reads those records.
 */
#include "platform/cdo/MimeDocument.h"

#include <map>

#include "platform/cdo/MimeCharset.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/LimitedParse.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/CodePage.h"

namespace Cdo {

using namespace detail;

namespace {

// True only for bytes with a CR and no LF at all, as in "a\rb\r". A single LF anywhere makes it
// false, and so do empty bytes.
bool EndsLinesInBareCrOnly(const std::string& bytes)
{
    return bytes.find('\n') == std::string::npos && bytes.find('\r') != std::string::npos;
}

// A null GMime string becomes an empty text.
std::u16string FromUtf8(const char* text) { return text ? Platform::Utf8ToUtf16(text) : std::u16string(); }

// Only a leaf part counts, never a multipart. Type and subtype are compared without regard to
// case.
bool IsLeafOfType(GMimeObject* object, const char* type, const char* subtype)
{
    if (!object || !GMIME_IS_PART(object))
        return false;
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    return contentType && EqualsNoCase(g_mime_content_type_get_media_type(contentType), type) &&
           EqualsNoCase(g_mime_content_type_get_media_subtype(contentType), subtype);
}

// Empty when there is no boundary parameter. FindAmbiguousMultiparts asks BoundaryParameter
// directly where it must tell an empty boundary from none.
std::string_view BoundaryOf(GMimeObject* multipart)
{
    const char* boundary = BoundaryParameter(multipart);
    return boundary ? std::string_view(boundary) : std::string_view();
}

// Whether a delimiter line of `inner` also reads as one of `outer`: the
// same boundary, or the outer one followed by "--" (its closing delimiter).
bool DelimitersCollide(std::string_view inner, std::string_view outer)
{
    // With outer "b" and inner "b--x", the inner delimiter line "--b--x" starts with "--b--",
    // which is the outer closing delimiter.
    return inner == outer || (inner.size() >= outer.size() + 2 && inner.substr(0, outer.size()) == outer &&
                              inner.substr(outer.size(), 2) == "--");
}

// The mailboxes of `list`, those inside its groups too: walked without
// recursion, however deep the groups GMime built are.
void CollectMailboxes(InternetAddressList* list, std::vector<std::string>& addresses)
{
    // Each entry pairs a list with the index of its next address. The index is advanced before a
    // group's members are pushed, because the push may move the vector's elements and the
    // reference is not used after it.
    std::vector<std::pair<InternetAddressList*, int>> pending;
    if (list)
        pending.emplace_back(list, 0);
    while (!pending.empty()) {
        auto& [current, next] = pending.back();
        // A finished list is dropped, and the walk resumes its parent list where that list left
        // off.
        if (next >= internet_address_list_length(current)) {
            pending.pop_back();
            continue;
        }
        InternetAddress* address = internet_address_list_get_address(current, next++);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            // A quoted local part can keep the line break it was folded
            // at; unfolded, it cannot break the envelope line it goes into.
            std::string unfolded;
            // A null address reads as empty, and an address left empty is not collected.
            for (const char* c = addr; c && *c; ++c)
                if (*c != '\r' && *c != '\n')
                    unfolded += *c;
            if (!unfolded.empty())
                addresses.push_back(std::move(unfolded));
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            if (InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))
                pending.emplace_back(members, 0);
        }
    }
}

// "content-id" as "Content-Id": the usual form of a name given in lower case.
std::string HeaderNameCase(const std::string& name)
{
    // A name that already has any upper-case letter is kept exactly as given.
    for (char c : name)
        if (c >= 'A' && c <= 'Z')
            return name;
    std::string result = name;
    bool start = true;
    for (char& c : result) {
        // Each letter at the start or right after a hyphen is raised.
        if (start && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        start = c == '-';
    }
    return result;
}

bool IsContentHeader(const std::string& name)
{
    // The prefix alone does not count: a name must follow "content-".
    return name.size() > 8 && Platform::CompareNoCase<char>(std::string_view(name).substr(0, 8), "content-") == 0;
}

}  // namespace

// A new document starts with empty bytes and an empty GMime message, so the accessors have a
// message to read before any Load.
MimeDocument::MimeDocument() : m_bytes(std::make_shared<const std::string>())
{
    EnsureGMime();
    m_message = GObjectPtr<GMimeMessage>::Take(g_mime_message_new(FALSE));
}

void MimeDocument::Load(std::string bytes)
{
    Load(std::make_shared<const std::string>(std::move(bytes)));
}

void MimeDocument::Load(SharedBytes bytes)
{
    // Null bytes are taken as empty bytes.
    m_bytes = bytes ? std::move(bytes) : std::make_shared<const std::string>();
    m_layout.Clear();
    m_changedFields.clear();
    m_contentChanged.clear();
    m_placeOf.clear();
    m_refusal.clear();
    m_keepAlive.clear();
    m_ambiguous.clear();

    // GMime's parse is stopped at the first limit passed, and nothing of
    // what it built is kept: its reading costs many times the bytes.
    GObjectPtr<GMimeMessage> message;
    m_converters.Release();
    m_converters.Learn();
    m_notRead.clear();
    // Empty bytes are not parsed at all. They give an empty message, which does not count as
    // unreadable.
    if (!m_bytes->empty()) {
        LimitedParse parse = ParseWithinLimits(m_bytes, ReadMimeLimits());
        m_notRead = std::move(parse.refusal);
        message = std::move(parse.message);
    }
    // A refused parse also leaves the message null, so refused bytes count as unreadable as well.
    m_unreadable = !m_bytes->empty() && !message;
    // The parse's reason comes first. Refuse keeps only the first reason it is given, so later
    // refusals do not replace this one.
    m_refusal = m_notRead;
    m_bareCrLines = EndsLinesInBareCrOnly(*m_bytes);
    // When no message was parsed, a new empty one is used, so m_message is never null.
    m_message = message ? std::move(message) : GObjectPtr<GMimeMessage>::Take(g_mime_message_new(FALSE));
    m_loadedRoot = GObjectPtr<GMimeObject>::Share(Root());
    // The layout maps parts to their places in the bytes, which LoadedBodyInPlace relies on to
    // read a body without copying it.
    m_layout.Scan(Bytes(), Root(), true);
    FindAmbiguousMultiparts();
}

// Walks the tree without recursion, carrying each multipart's chain of multipart ancestors. Where
// a descendant's boundary collides with an ancestor's, the ancestor is marked ambiguous and held
// by a shared reference. FindBodies, BodyEntity and Attachments do not descend into a marked
// multipart.
void MimeDocument::FindAmbiguousMultiparts()
{
    m_ambiguous.clear();
    struct Entry {
        GMimeObject* object;
        std::vector<GMimeObject*> ancestors;
    };
    std::vector<Entry> pending{{Root(), {}}};
    while (!pending.empty()) {
        Entry entry = std::move(pending.back());
        pending.pop_back();
        // Depth is counted in multipart ancestors only.
        if (!entry.object || entry.ancestors.size() >= kMaxMimeDepth)
            continue;
        // An embedded message is parsed inside the delimiters around it too.
        if (GMIME_IS_MESSAGE_PART(entry.object)) {
            // The inner root inherits the same ancestors, so its boundaries are still checked
            // against the outer multiparts.
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(entry.object)))
                pending.push_back({g_mime_message_get_mime_part(inner), entry.ancestors});
            continue;
        }
        if (!GMIME_IS_MULTIPART(entry.object))
            continue;
        // Without a boundary a multipart has no delimiter lines to share.
        const bool delimited = BoundaryParameter(entry.object) != nullptr;
        const std::string_view boundary = BoundaryOf(entry.object);
        for (GMimeObject* ancestor : entry.ancestors) {
            if (!delimited || !BoundaryParameter(ancestor))
                continue;
            const std::string_view other = BoundaryOf(ancestor);
            // Both directions are checked: outer "b" with inner "b--x" collides, and so does outer
            // "b--x" with inner "b". Marking the same ancestor twice keeps one entry.
            if (DelimitersCollide(boundary, other) || DelimitersCollide(other, boundary))
                m_ambiguous.emplace(ancestor, GObjectPtr<GMimeObject>::Share(ancestor));
        }
        // The object joins the chain only after the check, so it is never compared with itself.
        entry.ancestors.push_back(entry.object);
        GMimeMultipart* multipart = GMIME_MULTIPART(entry.object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            pending.push_back({g_mime_multipart_get_part(multipart, i), entry.ancestors});
    }
}

void MimeDocument::MarkSaved(std::string bytes)
{
    MarkSaved(std::make_shared<const std::string>(std::move(bytes)));
}

// The GMime tree is kept rather than parsed again. Change records and the refusal are cleared, and
// the layout is rescanned against the new bytes.
void MimeDocument::MarkSaved(SharedBytes bytes)
{
    // The parts GMime read keep the buffer they were read from themselves.
    m_bytes = bytes ? std::move(bytes) : std::make_shared<const std::string>();
    m_bareCrLines = EndsLinesInBareCrOnly(*m_bytes);
    m_changedFields.clear();
    m_contentChanged.clear();
    m_placeOf.clear();
    m_refusal.clear();
    m_loadedRoot = GObjectPtr<GMimeObject>::Share(Root());
    m_layout.Rescan(Bytes(), Root());
    FindAmbiguousMultiparts();
    m_keepAlive.clear();
}

// Load and MarkSaved clear both records, so a freshly loaded or saved document reads as unchanged.
bool MimeDocument::IsChanged() const { return !m_changedFields.empty() || !m_contentChanged.empty(); }

// Names are stored in lower case per holder, so "Subject" and "subject" make one entry.
void MimeDocument::FieldChanged(GMimeObject* holder, const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    m_changedFields[holder].insert(std::move(lower));
}

// Only the first reason is kept.
void MimeDocument::Refuse(const std::string& why) const
{
    if (m_refusal.empty())
        m_refusal = why;
}

GMimeObject* MimeDocument::Root() const { return g_mime_message_get_mime_part(m_message.get()); }

// Rebuilt on each call, and only multiparts are entered. Parts inside an embedded message
// therefore get no parent.
std::map<GMimeObject*, GMimeObject*> MimeDocument::Parents() const
{
    std::map<GMimeObject*, GMimeObject*> parents;
    std::vector<GMimeObject*> pending{Root()};
    while (!pending.empty()) {
        GMimeObject* current = pending.back();
        pending.pop_back();
        if (!current || !GMIME_IS_MULTIPART(current))
            continue;
        GMimeMultipart* multipart = GMIME_MULTIPART(current);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            parents[child] = current;
            pending.push_back(child);
        }
    }
    return parents;
}

// Null for the root, for a part outside the tree and for a part inside an embedded message. Each
// call walks the whole tree.
GMimeObject* MimeDocument::Parent(GMimeObject* object) const
{
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    const auto found = parents.find(object);
    return found == parents.end() ? nullptr : found->second;
}

// Keeps the first text/plain and the first text/html leaf found. An alternative searches every
// child, a related searches its root only, and any other multipart searches its first child only.
// An attachment, an ambiguous multipart or a depth beyond kMaxMimeDepth ends the search of that
// branch.
void MimeDocument::FindBodies(GMimeObject* object, GMimeObject*& text, GMimeObject*& html, int depth) const
{
    if (!object || depth > kMaxMimeDepth || IsAttachmentDisposition(object) || m_ambiguous.count(object))
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        if (IsMultipartOf(object, "alternative")) {
            for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
                FindBodies(g_mime_multipart_get_part(multipart, i), text, html, depth + 1);
        } else if (IsMultipartOf(object, "related")) {
            FindBodies(RelatedRoot(object), text, html, depth + 1);
        } else if (g_mime_multipart_get_count(multipart) > 0) {
            FindBodies(g_mime_multipart_get_part(multipart, 0), text, html, depth + 1);
        }
        return;
    }
    if (!text && IsLeafOfType(object, "text", "plain"))
        text = object;
    else if (!html && IsLeafOfType(object, "text", "html"))
        html = object;
}

GMimeObject* MimeDocument::TextBodyPart() const
{
    GMimeObject* text = nullptr;
    GMimeObject* html = nullptr;
    FindBodies(Root(), text, html);
    return text;
}

GMimeObject* MimeDocument::HtmlBodyPart() const
{
    GMimeObject* text = nullptr;
    GMimeObject* html = nullptr;
    FindBodies(Root(), text, html);
    return html;
}

// Follows first children down from the root. A leaf is returned only if it is plain text or HTML.
// An alternative or related multipart is returned if it holds either body. For
// mixed[alternative[plain, html], pdf] the result is the alternative.
GMimeObject* MimeDocument::BodyEntity() const
{
    GMimeObject* current = Root();
    for (int depth = 0; current && depth <= kMaxMimeDepth && !IsAttachmentDisposition(current) &&
                        !m_ambiguous.count(current);
         ++depth) {
        if (!GMIME_IS_MULTIPART(current))
            return IsLeafOfType(current, "text", "plain") || IsLeafOfType(current, "text", "html") ? current : nullptr;
        if (IsMultipartOf(current, "alternative") || IsMultipartOf(current, "related")) {
            GMimeObject* text = nullptr;
            GMimeObject* html = nullptr;
            FindBodies(current, text, html);
            return text || html ? current : nullptr;
        }
        GMimeMultipart* multipart = GMIME_MULTIPART(current);
        current = g_mime_multipart_get_count(multipart) > 0 ? g_mime_multipart_get_part(multipart, 0) : nullptr;
    }
    return nullptr;
}

// Lists every leaf outside the body entity, and inside it only leaves with an attachment
// disposition. For mixed[alternative[plain, html], pdf] the list holds only the pdf.
std::vector<GMimeObject*> MimeDocument::Attachments() const
{
    std::vector<GMimeObject*> attachments;
    GMimeObject* bodyEntity = BodyEntity();
    struct Walker {
        GMimeObject* bodyEntity;
        const std::map<GMimeObject*, GObjectPtr<GMimeObject>>& ambiguous;
        std::vector<GMimeObject*>& found;
        void Walk(GMimeObject* object, bool insideBody, int depth)
        {
            if (!object)
                return;
            insideBody = insideBody || object == bodyEntity;
            if (GMIME_IS_MULTIPART(object) && depth < kMaxMimeDepth && !ambiguous.count(object)) {
                GMimeMultipart* multipart = GMIME_MULTIPART(object);
                for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
                    Walk(g_mime_multipart_get_part(multipart, i), insideBody, depth + 1);
            } else if (!insideBody || IsAttachmentDisposition(object)) {
                // Nesting too deep or too tangled to follow counts as one part.
                found.push_back(object);
            }
        }
    };
    Walker{bodyEntity, m_ambiguous, attachments}.Walk(Root(), false, 0);
    return attachments;
}

std::u16string MimeDocument::GetSubject() const { return FromUtf8(g_mime_message_get_subject(m_message.get())); }

void MimeDocument::SetSubject(std::u16string_view subject)
{
    // Setting the same decoded subject neither rewrites the field nor marks it changed.
    if (subject == GetSubject())
        return;
    g_mime_message_set_subject(m_message.get(), Platform::Utf16ToUtf8(subject).c_str(), nullptr);
    FieldChanged(GMIME_OBJECT(m_message.get()), "Subject");
}

std::u16string MimeDocument::GetAddressField(const char* name) const
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(m_message.get()));
    GMimeHeader* header = g_mime_header_list_get_header(headers, name);
    if (!header)
        return std::u16string();
    // The raw value, as GMime's own parse of the message read it (within
    // the limits counted there); never the decoded value, whose encoded
    // words may hide separators, groups and encoded words of their own that
    // no limit counted.
    const char* raw = g_mime_header_get_raw_value(header);
    GObjectPtr<InternetAddressList> list =
        GObjectPtr<InternetAddressList>::Take(internet_address_list_parse(nullptr, raw ? raw : ""));
    // When the raw value yields no address, the field's decoded value is returned as it is.
    if (!list || internet_address_list_length(list.get()) == 0)
        return FromUtf8(g_mime_header_get_value(header));
    char* text = internet_address_list_to_string(list.get(), nullptr, FALSE);
    std::u16string result = FromUtf8(text);
    g_free(text);
    return result;
}

void MimeDocument::SetAddressField(const char* name, std::u16string_view value)
{
    // Compared with the display form GetAddressField gives, so writing back the text it returned
    // changes nothing.
    if (value == GetAddressField(name))
        return;
    GMimeObject* message = GMIME_OBJECT(m_message.get());
    GMimeHeaderList* headers = g_mime_object_get_header_list(message);
    if (value.empty()) {
        g_mime_header_list_remove(headers, name);
    } else if (IsAscii(value)) {
        // Written as given: a raw value keeps its form (encoded words, folding).
        const std::string text = Platform::Utf16ToUtf8(value);
        if (GMimeHeader* header = g_mime_header_list_get_header(headers, name)) {
            std::string_view raw = g_mime_header_get_raw_value(header) ? g_mime_header_get_raw_value(header) : "";
            // The raw value carries its leading space and trailing line end. Both are trimmed
            // before the comparison.
            while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t'))
                raw.remove_prefix(1);
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r' || raw.back() == '\n'))
                raw.remove_suffix(1);
            if (raw == text)
                return;  // the field already reads so, byte for byte
        } else {
            // A missing field is appended first, so that the line below finds it and sets its raw
            // form.
            g_mime_object_append_header(message, name, text.c_str(), nullptr);
        }
        // The raw form is written with a leading space and a CR LF, the same form the comparison
        // above trims.
        g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, name), (" " + text + "\r\n").c_str());
    } else {
        // Non-ASCII text goes through GMime with the utf-8 charset, which encodes it.
        g_mime_object_set_header(message, name, Platform::Utf16ToUtf8(value).c_str(), "utf-8");
    }
    FieldChanged(message, name);
}

std::optional<std::string_view> MimeDocument::LoadedBodyInPlace(GMimeObject* part) const
{
    // Read in place only when the part's content is unchanged, its layout is known and undamaged,
    // its span lies within the bytes, and its encoding is identity, so the stored bytes are the
    // content itself. Otherwise the result is empty.
    const EntityLayout* layout = m_contentChanged.count(part) ? nullptr : m_layout.Find(part);
    GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(part));
    if (layout && !layout->damage && wrapper && layout->bodyStart <= layout->end && layout->end <= Bytes().size() &&
        IsIdentityEncoding(g_mime_data_wrapper_get_encoding(wrapper)))
        return std::string_view(Bytes()).substr(layout->bodyStart, layout->end - layout->bodyStart);
    return std::nullopt;
}

std::u16string MimeDocument::GetText(GMimeObject* part) const
{
    if (!part || !GMIME_IS_PART(part))
        return std::u16string();
    if (const std::optional<std::string_view> loaded = LoadedBodyInPlace(part))
        return DecodeText(*loaded, Charset(part));
    // The content is otherwise decoded through GMime and then read in the part's charset.
    return DecodeText(DecodedContent(GMIME_PART(part)), Charset(part));
}

std::u16string MimeDocument::GetTextBody() const { return GetText(TextBodyPart()); }

std::u16string MimeDocument::GetHtmlBody() const { return GetText(HtmlBodyPart()); }

std::optional<std::u16string> MimeDocument::GetHeader(GMimeObject* object, const std::string& name) const
{
    // A null object means the message. Fields of the root other than Content- fields are held by
    // the message object, so they are read from it.
    GMimeObject* holder = object ? object : GMIME_OBJECT(m_message.get());
    if (object && object == Root() && !IsContentHeader(name))
        holder = GMIME_OBJECT(m_message.get());
    const char* value = g_mime_object_get_header(holder, name.c_str());
    if (!value)
        return std::nullopt;
    return FromUtf8(value);
}

void MimeDocument::SetHeader(GMimeObject* object, const std::string& name, std::u16string_view value)
{
    GMimeObject* holder = object ? object : GMIME_OBJECT(m_message.get());
    if (object && object == Root() && !IsContentHeader(name))
        holder = GMIME_OBJECT(m_message.get());
    // An empty value removes the field, and the removal still counts as a change.
    if (value.empty())
        g_mime_object_remove_header(holder, name.c_str());
    else
        g_mime_object_set_header(holder, HeaderNameCase(name).c_str(), Platform::Utf16ToUtf8(value).c_str(), "utf-8");
    // Recorded under the object actually written, so a root field that is not a Content- field is
    // recorded against the message.
    FieldChanged(holder, name);
}

void MimeDocument::SetMessageHeader(const std::string& name, const std::string& value)
{
    // Written as given, with no charset for GMime to encode in.
    g_mime_object_set_header(GMIME_OBJECT(m_message.get()), name.c_str(), value.c_str(), nullptr);
    FieldChanged(GMIME_OBJECT(m_message.get()), name);
}

std::string MimeDocument::GetSenderAddress() const
{
    std::vector<std::string> addresses;
    // Mailboxes inside groups count too. Sender is read only when From has none, and the result is
    // empty when neither has one.
    CollectMailboxes(g_mime_message_get_from(m_message.get()), addresses);
    if (addresses.empty())
        CollectMailboxes(g_mime_message_get_sender(m_message.get()), addresses);
    return addresses.empty() ? std::string() : addresses.front();
}

std::vector<std::string> MimeDocument::GetRecipientAddresses() const
{
    std::vector<std::string> addresses;
    // In To, Cc, Bcc order, with duplicates kept.
    CollectMailboxes(g_mime_message_get_to(m_message.get()), addresses);
    CollectMailboxes(g_mime_message_get_cc(m_message.get()), addresses);
    CollectMailboxes(g_mime_message_get_bcc(m_message.get()), addresses);
    return addresses;
}

std::string MimeDocument::MediaType(GMimeObject* object)
{
    GMimeContentType* type = object ? g_mime_object_get_content_type(object) : nullptr;
    // An object without a content type reads as text/plain.
    if (!type)
        return "text/plain";
    char* text = g_mime_content_type_get_mime_type(type);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::string MimeDocument::Charset(GMimeObject* object)
{
    const char* charset = object ? g_mime_object_get_content_type_parameter(object, "charset") : nullptr;
    return charset ? charset : "";
}

std::string_view MimeDocument::FileName(GMimeObject* object)
{
    // Only leaf parts have a name here. The view points into GMime's own string.
    const char* name = object && GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object)) : nullptr;
    return name ? name : "";
}

std::string MimeDocument::TransferEncoding(GMimeObject* object)
{
    if (!object || !GMIME_IS_PART(object))
        return "";
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(GMIME_PART(object));
    // No encoding set gives an empty name rather than a default.
    if (encoding == GMIME_CONTENT_ENCODING_DEFAULT)
        return "";
    const char* name = g_mime_content_encoding_to_string(encoding);
    return name ? name : "";
}

}  // namespace Cdo
