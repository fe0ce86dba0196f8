#include "platform/cdo/MimeDocument.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/cdo/MimeCharset.h"
#include "platform/cdo/MimeTransferEncoding.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Guid.h"

namespace Cdo {
namespace {

void EnsureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::u16string FromUtf8(const char* text) { return text ? Platform::Utf8ToUtf16(text) : std::u16string(); }

bool EqualsNoCase(const char* a, const char* b)
{
    return a && b && Platform::CompareNoCase<char>(a, b) == 0;
}

bool IsMultipartOf(GMimeObject* object, const char* subtype)
{
    if (!object || !GMIME_IS_MULTIPART(object))
        return false;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return type && EqualsNoCase(g_mime_content_type_get_media_subtype(type), subtype);
}

bool IsLeafOfType(GMimeObject* object, const char* type, const char* subtype)
{
    if (!object || !GMIME_IS_PART(object))
        return false;
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    return contentType && EqualsNoCase(g_mime_content_type_get_media_type(contentType), type) &&
           EqualsNoCase(g_mime_content_type_get_media_subtype(contentType), subtype);
}

bool IsAttachmentDisposition(GMimeObject* object)
{
    return EqualsNoCase(g_mime_object_get_disposition(object), "attachment");
}

// The root of a multipart/related: the part its start parameter names, else the first.
GMimeObject* RelatedRoot(GMimeObject* related)
{
    GMimeMultipart* multipart = GMIME_MULTIPART(related);
    const int count = g_mime_multipart_get_count(multipart);
    if (count == 0)
        return nullptr;
    if (const char* start = g_mime_object_get_content_type_parameter(related, "start")) {
        std::string id(start);
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            const char* childId = g_mime_object_get_content_id(child);
            if (childId && id == childId)
                return child;
        }
    }
    return g_mime_multipart_get_part(multipart, 0);
}

std::string StreamBytes(GMimeStream* stream)
{
    std::string bytes;
    if (!stream)
        return bytes;
    g_mime_stream_reset(stream);
    char buffer[4096];
    for (;;) {
        const ssize_t n = g_mime_stream_read(stream, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    g_mime_stream_reset(stream);
    return bytes;
}

std::string DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return std::string();
    GObjectPtr<GMimeStream> memory = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, memory.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

bool IsIdentityEncoding(GMimeContentEncoding encoding)
{
    return encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
           encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
}

void SetContent(GMimePart* part, const std::string& encoded, GMimeContentEncoding encoding)
{
    GObjectPtr<GMimeStream> stream = GObjectPtr<GMimeStream>::Take(
        g_mime_stream_mem_new_with_buffer(encoded.data(), encoded.size()));
    GObjectPtr<GMimeDataWrapper> wrapper =
        GObjectPtr<GMimeDataWrapper>::Take(g_mime_data_wrapper_new_with_stream(stream.get(), encoding));
    g_mime_part_set_content(part, wrapper.get());
}

// A header as it goes into the output: raw name, colon, raw value, CR LF
// line ends (new values come with LF ends from GMime).
void WriteHeader(GMimeHeader* header, std::string& out)
{
    const char* name = g_mime_header_get_raw_name(header);
    out += name ? name : g_mime_header_get_name(header);
    out += ':';
    const char* raw = g_mime_header_get_raw_value(header);
    std::string value;
    if (raw) {
        value = raw;
    } else if (const char* plain = g_mime_header_get_value(header)) {
        value = std::string(" ") + plain;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r'))
            out += '\r';
        out += value[i];
    }
    if (out.back() != '\n')
        out += "\r\n";
}

void EnsureEmptyLineAfterHeaders(const EntityLayout& layout, std::string& out)
{
    if (layout.hasEmptyLine)
        return;
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    out += "\r\n";
}

std::string ToCrLfBytes(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

bool StartsWithAny(std::string_view line, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (line.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

bool StartsAnyLine(std::string_view text, const std::vector<std::string>& prefixes)
{
    for (size_t start = 0; start < text.size();) {
        if (StartsWithAny(text.substr(start), prefixes))
            return true;
        const size_t lf = text.find('\n', start);
        start = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return false;
}

// The boundary the header names. GMime's own getter makes one up when there
// is none and writes the whole type anew, which takes GMime minutes on some
// damaged parameter lists: the header is only ever read here, and written
// through its raw value.
const char* BoundaryParameter(GMimeObject* multipart)
{
    return g_mime_object_get_content_type_parameter(multipart, "boundary");
}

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
    for (size_t i = found.size() - 1; i-- > 0;)
        g_mime_header_list_remove_at(list, found[i]);
    return g_mime_header_list_get_header_at(list, found.back() - static_cast<int>(found.size() - 1));
}

std::string_view BoundaryOf(GMimeObject* multipart)
{
    const char* boundary = BoundaryParameter(multipart);
    return boundary ? std::string_view(boundary) : std::string_view();
}

// Whether a delimiter line of `inner` also reads as one of `outer`: the
// same boundary, or the outer one followed by "--" (its closing delimiter).
bool DelimitersCollide(std::string_view inner, std::string_view outer)
{
    return inner == outer || (inner.size() >= outer.size() + 2 && inner.substr(0, outer.size()) == outer &&
                              inner.substr(outer.size(), 2) == "--");
}

// A boundary of the characters MIME allows, which any reader sees the same.
bool IsUsableBoundary(const char* boundary)
{
    if (!boundary || !*boundary)
        return false;
    const std::string_view text(boundary);
    if (text.size() > 70 || text.back() == ' ')
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos))
            return false;
    return true;
}

bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos))
            return false;
    return true;
}

// In quoted-printable text "=2D" reads as the '-' it replaces.
void EscapeDelimiterLines(std::string& text, const std::vector<std::string>& prefixes)
{
    for (size_t start = 0; start < text.size();) {
        if (StartsWithAny(std::string_view(text).substr(start), prefixes))
            text.replace(start, 1, "=2D");
        const size_t lf = text.find('\n', start);
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
}

// An entity as GMime itself writes it, with CR LF line ends: only for what
// our own writer does not follow (an embedded message, hostile nesting).
std::string GMimeText(GMimeObject* object)
{
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> memory = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, options, memory.get());
    g_mime_format_options_free(options);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

void CollectMailboxes(InternetAddressList* list, std::vector<std::string>& addresses)
{
    if (!list)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            // A quoted local part can keep the line break it was folded
            // at; unfolded, it cannot break the envelope line it goes into.
            std::string unfolded;
            for (const char* c = addr; c && *c; ++c)
                if (*c != '\r' && *c != '\n')
                    unfolded += *c;
            if (!unfolded.empty())
                addresses.push_back(std::move(unfolded));
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), addresses);
        }
    }
}

// "content-id" as "Content-Id": the usual form of a name given in lower case.
std::string HeaderNameCase(const std::string& name)
{
    for (char c : name)
        if (c >= 'A' && c <= 'Z')
            return name;
    std::string result = name;
    bool start = true;
    for (char& c : result) {
        if (start && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        start = c == '-';
    }
    return result;
}

bool IsContentHeader(const std::string& name)
{
    return name.size() > 8 && Platform::CompareNoCase<char>(std::string_view(name).substr(0, 8), "content-") == 0;
}

}  // namespace

MimeDocument::MimeDocument()
{
    EnsureGMime();
    m_message = GObjectPtr<GMimeMessage>::Take(g_mime_message_new(FALSE));
}

void MimeDocument::Load(std::string bytes)
{
    m_newBoundary.clear();
    m_bytes = std::move(bytes);
    m_layout.Clear();
    m_messageHeadersChanged = false;
    m_headersChanged.clear();
    m_contentChanged.clear();
    m_keepAlive.clear();
    m_ambiguous.clear();

    GMimeMessage* message = nullptr;
    if (!m_bytes.empty()) {
        GObjectPtr<GMimeStream> stream =
            GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_buffer(m_bytes.data(), m_bytes.size()));
        GObjectPtr<GMimeParser> parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
        message = g_mime_parser_construct_message(parser.get(), nullptr);
    }
    m_message = GObjectPtr<GMimeMessage>::Take(message ? message : g_mime_message_new(FALSE));
    m_layout.Scan(m_bytes, Root());
    FindAmbiguousMultiparts();
}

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
        if (!entry.object || entry.ancestors.size() >= kMaxMimeDepth)
            continue;
        // An embedded message is parsed inside the delimiters around it too.
        if (GMIME_IS_MESSAGE_PART(entry.object)) {
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(entry.object)))
                pending.push_back({g_mime_message_get_mime_part(inner), entry.ancestors});
            continue;
        }
        if (!GMIME_IS_MULTIPART(entry.object))
            continue;
        const std::string_view boundary = BoundaryOf(entry.object);
        for (GMimeObject* ancestor : entry.ancestors) {
            const std::string_view other = BoundaryOf(ancestor);
            if (DelimitersCollide(boundary, other) || DelimitersCollide(other, boundary))
                m_ambiguous.emplace(ancestor, GObjectPtr<GMimeObject>::Share(ancestor));
        }
        entry.ancestors.push_back(entry.object);
        GMimeMultipart* multipart = GMIME_MULTIPART(entry.object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            pending.push_back({g_mime_multipart_get_part(multipart, i), entry.ancestors});
    }
}

void MimeDocument::MarkSaved(std::string bytes)
{
    m_newBoundary.clear();
    m_bytes = std::move(bytes);
    m_messageHeadersChanged = false;
    m_headersChanged.clear();
    m_contentChanged.clear();
    m_layout.Scan(m_bytes, Root());
    m_keepAlive.clear();
}

bool MimeDocument::IsChanged() const
{
    return m_messageHeadersChanged || !m_headersChanged.empty() || !m_contentChanged.empty();
}

GMimeObject* MimeDocument::Root() const { return g_mime_message_get_mime_part(m_message.get()); }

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

GMimeObject* MimeDocument::Parent(GMimeObject* object) const
{
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    const auto found = parents.find(object);
    return found == parents.end() ? nullptr : found->second;
}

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

std::vector<GMimeObject*> MimeDocument::Attachments() const
{
    std::vector<GMimeObject*> attachments;
    GMimeObject* bodyEntity = BodyEntity();
    GMimeObject* text = nullptr;
    GMimeObject* html = nullptr;
    FindBodies(Root(), text, html);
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
    if (subject == GetSubject())
        return;
    g_mime_message_set_subject(m_message.get(), Platform::Utf16ToUtf8(subject).c_str(), nullptr);
    m_messageHeadersChanged = true;
}

std::u16string MimeDocument::GetAddressField(const char* name) const
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(m_message.get()));
    GMimeHeader* header = g_mime_header_list_get_header(headers, name);
    if (!header)
        return std::u16string();
    const char* value = g_mime_header_get_value(header);
    GObjectPtr<InternetAddressList> list =
        GObjectPtr<InternetAddressList>::Take(internet_address_list_parse(nullptr, value ? value : ""));
    if (!list || internet_address_list_length(list.get()) == 0)
        return FromUtf8(value);
    char* text = internet_address_list_to_string(list.get(), nullptr, FALSE);
    std::u16string result = FromUtf8(text);
    g_free(text);
    return result;
}

void MimeDocument::SetAddressField(const char* name, std::u16string_view value)
{
    if (value == GetAddressField(name))
        return;
    GMimeObject* message = GMIME_OBJECT(m_message.get());
    GMimeHeaderList* headers = g_mime_object_get_header_list(message);
    if (value.empty()) {
        g_mime_header_list_remove(headers, name);
    } else if (IsAscii(value)) {
        // Written as given: a raw value keeps its form (encoded words, folding).
        const std::string text = Platform::Utf16ToUtf8(value);
        if (!g_mime_header_list_get_header(headers, name))
            g_mime_object_append_header(message, name, text.c_str(), nullptr);
        g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, name), (" " + text + "\r\n").c_str());
    } else {
        g_mime_object_set_header(message, name, Platform::Utf16ToUtf8(value).c_str(), "utf-8");
    }
    m_messageHeadersChanged = true;
}

std::u16string MimeDocument::GetText(GMimeObject* part) const
{
    if (!part || !GMIME_IS_PART(part))
        return std::u16string();
    const std::string bytes = DecodedContent(GMIME_PART(part));
    const std::string charset = Charset(part);
    std::u16string text;
    if (charset.empty() || !DecodeCharset(bytes, charset, text))
        text = Platform::ToWide(bytes, CP_ACP);
    return text;
}

void MimeDocument::SetText(GMimeObject* object, std::u16string_view newText)
{
    if (!object || !GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const std::u16string text = ToCrLf(newText);
    const std::string charset = Charset(object);
    std::string bytes;
    if (charset.empty()) {
        if (IsAscii(text)) {
            bytes = Platform::Utf16ToUtf8(text);
        } else {
            AddUtf8Charset(object);
            bytes = Platform::Utf16ToUtf8(text);
        }
    } else if (!EncodeCharset(text, charset, bytes)) {
        bytes = Platform::ToNarrow(text, CP_ACP);
    }
    const GMimeContentEncoding current = g_mime_part_get_content_encoding(part);
    const GMimeContentEncoding encoding = ChooseTextEncoding(current, bytes);
    SetContent(part, EncodeContent(bytes, encoding), encoding);
    if (encoding != current) {
        g_mime_part_set_content_encoding(part, encoding);
        HeadersChanged(object);
    }
    ContentChanged(object);
}

std::u16string MimeDocument::GetTextBody() const { return GetText(TextBodyPart()); }

std::u16string MimeDocument::GetHtmlBody() const { return GetText(HtmlBodyPart()); }

GMimePart* MimeDocument::NewTextPart(const char* subtype, std::u16string_view text)
{
    GMimePart* part = GMIME_PART(g_mime_text_part_new_with_subtype(subtype));
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(part)));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
    SetText(GMIME_OBJECT(part), text);
    return part;
}

GMimeMultipart* MimeDocument::NewMultipart(const char* subtype)
{
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    m_keepAlive.push_back(GObjectPtr<GObject>::Take(G_OBJECT(multipart)));
    g_mime_multipart_set_boundary(multipart, nullptr);
    ContentChanged(GMIME_OBJECT(multipart));
    return multipart;
}

void MimeDocument::SetRoot(GMimeObject* root)
{
    GMimeObject* old = Root();
    if (old) {
        // Its header block was shared with the message; from now on it has its own.
        m_keepAlive.push_back(GObjectPtr<GObject>::Share(G_OBJECT(old)));
        HeadersChanged(old);
    }
    g_mime_message_set_mime_part(m_message.get(), root);
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(m_message.get()));
    if (!g_mime_header_list_contains(headers, "MIME-Version"))
        g_mime_object_append_header(GMIME_OBJECT(m_message.get()), "MIME-Version", "1.0", nullptr);
    m_messageHeadersChanged = true;
}

void MimeDocument::Replace(GMimeObject* object, GMimeObject* replacement)
{
    m_keepAlive.push_back(GObjectPtr<GObject>::Share(G_OBJECT(object)));
    GMimeObject* parent = Parent(object);
    if (!parent) {
        SetRoot(replacement);
        return;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(parent);
    const int index = g_mime_multipart_index_of(multipart, object);
    GMimeObject* old = g_mime_multipart_replace(multipart, index, replacement);
    if (old)
        g_object_unref(old);
    ContentChanged(parent);
}

void MimeDocument::ContentChanged(GMimeObject* object)
{
    m_contentChanged.insert(object);
    if (!GMIME_IS_MULTIPART(object))
        return;
    // Children are written anew: the header must name a boundary that any
    // reader sees as it is, and name it literally.
    const char* boundary = BoundaryParameter(object);
    const EntityLayout* layout = m_layout.Find(object);
    const bool literal =
        !layout || (boundary && std::string_view(m_bytes)
                                        .substr(layout->start, layout->bodyStart - layout->start)
                                        .find(boundary) != std::string_view::npos);
    if (!IsUsableBoundary(boundary) || !literal)
        SetNewBoundary(object);
}

void MimeDocument::SetNewBoundary(GMimeObject* object)
{
    GUID guid{};
    CoCreateGuid(&guid);
    std::string boundary = Platform::GuidToString(guid);
    boundary = "=_kv" + boundary.substr(1, boundary.size() - 2);
    const char* subtype = g_mime_content_type_get_media_subtype(g_mime_object_get_content_type(object));
    std::string type = "multipart/";
    type += subtype && IsToken(subtype) ? subtype : "mixed";
    if (GMimeHeader* header = SoleContentTypeHeader(object))
        g_mime_header_set_raw_value(header, (" " + type + "; boundary=\"" + boundary + "\"\r\n").c_str());
    else
        g_mime_object_set_header(object, "Content-Type", (type + "; boundary=\"" + boundary + "\"").c_str(), nullptr);
    m_newBoundary.insert(object);
    HeadersChanged(object);
}

void MimeDocument::AddUtf8Charset(GMimeObject* object)
{
    if (GMimeHeader* header = SoleContentTypeHeader(object)) {
        std::string raw = g_mime_header_get_raw_value(header) ? g_mime_header_get_raw_value(header) : "";
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
            raw.pop_back();
        g_mime_header_set_raw_value(header, (raw + "; charset=utf-8\r\n").c_str());
    } else {
        g_mime_object_set_header(object, "Content-Type", (MediaType(object) + "; charset=utf-8").c_str(), nullptr);
    }
    HeadersChanged(object);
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
    if (parent && IsMultipartOf(parent, "related") && RelatedRoot(parent) == existingBody) {
        entity = parent;
        parent = Parent(parent);
    }
    if (parent && IsMultipartOf(parent, "alternative")) {
        GMimeMultipart* alternative = GMIME_MULTIPART(parent);
        InsertChild(alternative, newFirst ? 0 : g_mime_multipart_get_count(alternative), GMIME_OBJECT(newPart));
        return;
    }
    GMimeMultipart* alternative = NewMultipart("alternative");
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
    const size_t slash = mediaType.find('/');
    const std::string type = slash == std::string::npos ? "application" : mediaType.substr(0, slash);
    const std::string subtype = slash == std::string::npos ? "octet-stream" : mediaType.substr(slash + 1);
    GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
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
    if (root && IsMultipartOf(root, "mixed") && !m_ambiguous.count(root)) {
        g_mime_multipart_add(GMIME_MULTIPART(root), GMIME_OBJECT(part));
        ContentChanged(root);
    } else {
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

std::optional<std::u16string> MimeDocument::GetHeader(GMimeObject* object, const std::string& name) const
{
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
    if (value.empty())
        g_mime_object_remove_header(holder, name.c_str());
    else
        g_mime_object_set_header(holder, HeaderNameCase(name).c_str(), Platform::Utf16ToUtf8(value).c_str(), "utf-8");
    if (holder == GMIME_OBJECT(m_message.get()))
        m_messageHeadersChanged = true;
    else
        HeadersChanged(holder);
}

void MimeDocument::SetMessageHeader(const std::string& name, const std::string& value)
{
    g_mime_object_set_header(GMIME_OBJECT(m_message.get()), name.c_str(), value.c_str(), nullptr);
    m_messageHeadersChanged = true;
}

std::string MimeDocument::GetSenderAddress() const
{
    std::vector<std::string> addresses;
    CollectMailboxes(g_mime_message_get_from(m_message.get()), addresses);
    if (addresses.empty())
        CollectMailboxes(g_mime_message_get_sender(m_message.get()), addresses);
    return addresses.empty() ? std::string() : addresses.front();
}

std::vector<std::string> MimeDocument::GetRecipientAddresses() const
{
    std::vector<std::string> addresses;
    CollectMailboxes(g_mime_message_get_to(m_message.get()), addresses);
    CollectMailboxes(g_mime_message_get_cc(m_message.get()), addresses);
    CollectMailboxes(g_mime_message_get_bcc(m_message.get()), addresses);
    return addresses;
}

std::string MimeDocument::MediaType(GMimeObject* object)
{
    GMimeContentType* type = object ? g_mime_object_get_content_type(object) : nullptr;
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

std::string MimeDocument::FileName(GMimeObject* object)
{
    const char* name = object && GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object)) : nullptr;
    return name ? name : "";
}

std::string MimeDocument::TransferEncoding(GMimeObject* object)
{
    if (!object || !GMIME_IS_PART(object))
        return "";
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(GMIME_PART(object));
    if (encoding == GMIME_CONTENT_ENCODING_DEFAULT)
        return "";
    const char* name = g_mime_content_encoding_to_string(encoding);
    return name ? name : "";
}

// Writing.

void MimeDocument::ProtectChangedBodies()
{
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    const std::vector<GMimeObject*> changed(m_contentChanged.begin(), m_contentChanged.end());
    for (GMimeObject* object : changed) {
        if (!GMIME_IS_PART(object))
            continue;
        std::vector<std::string> delimiters;
        for (auto parent = parents.find(object); parent != parents.end(); parent = parents.find(parent->second))
            if (const char* boundary = BoundaryParameter(parent->second))
                delimiters.push_back(std::string("--") + boundary);
        GMimePart* part = GMIME_PART(object);
        GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
        const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
        if (delimiters.empty() || !wrapper || encoding == GMIME_CONTENT_ENCODING_BASE64)
            continue;
        const std::string raw = StreamBytes(g_mime_data_wrapper_get_stream(wrapper));
        const bool stored = g_mime_data_wrapper_get_encoding(wrapper) == encoding ||
                            (IsIdentityEncoding(g_mime_data_wrapper_get_encoding(wrapper)) && IsIdentityEncoding(encoding));
        if (!stored || !StartsAnyLine(raw, delimiters))
            continue;
        std::string encoded = encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                  ? raw
                                  : EncodeContent(DecodedContent(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        EscapeDelimiterLines(encoded, delimiters);
        SetContent(part, encoded, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        if (encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
            HeadersChanged(object);
        }
    }
}

void MimeDocument::CollectChangedSubtrees() const
{
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    m_changedSubtrees.clear();
    for (const std::set<GMimeObject*>* changed : {&m_headersChanged, &m_contentChanged})
        for (GMimeObject* object : *changed)
            for (GMimeObject* current = object; current && m_changedSubtrees.insert(current).second;) {
                const auto parent = parents.find(current);
                current = parent == parents.end() ? nullptr : parent->second;
            }
}

bool MimeDocument::ContentOrBelowChanged(GMimeObject* object) const
{
    if (m_contentChanged.count(object))
        return true;
    if (!GMIME_IS_MULTIPART(object) || !SubtreeChanged(object))
        return false;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        if (SubtreeChanged(g_mime_multipart_get_part(multipart, i)))
            return true;
    return false;
}

void MimeDocument::Copy(size_t from, size_t to, std::string& out) const
{
    if (to > from)
        out.append(m_bytes, from, to - from);
}

namespace {

// The shape of a tree: types and how parts nest.
std::string StructureOf(GMimeObject* object, int depth)
{
    if (!object)
        return "-";
    std::string text = MimeDocument::MediaType(object);
    if (GMIME_IS_MULTIPART(object) && depth < kMaxMimeDepth) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        text += "[";
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            text += StructureOf(g_mime_multipart_get_part(multipart, i), depth + 1) + ",";
        text += "]";
    }
    return text;
}

}  // namespace

bool MimeDocument::SerializeChecked(std::string& bytes)
{
    if (!IsChanged()) {
        bytes = m_bytes;
        return true;
    }
    bytes = Serialize();
    MimeDocument written;
    written.Load(bytes);
    return StructureOf(written.Root(), 0) == StructureOf(Root(), 0);
}

std::string MimeDocument::Serialize()
{
    if (!IsChanged())
        return m_bytes;
    ProtectChangedBodies();
    CollectChangedSubtrees();
    std::string out;
    WriteRootHeaders(out);
    if (GMimeObject* root = Root())
        WriteBody(root, m_layout.Find(root), out, 0);
    m_changedSubtrees.clear();
    return out;
}

void MimeDocument::WriteRootHeaders(std::string& out) const
{
    GMimeObject* root = Root();
    const EntityLayout* layout = root ? m_layout.Find(root) : nullptr;
    if (layout && !m_messageHeadersChanged && !m_headersChanged.count(root)) {
        Copy(layout->start, layout->bodyStart, out);
        EnsureEmptyLineAfterHeaders(*layout, out);
        return;
    }
    // The message's fields and the top part's fields were one block: keep
    // their original order, new fields after them.
    std::vector<GMimeHeader*> headers;
    for (GMimeObject* holder : {GMIME_OBJECT(m_message.get()), root}) {
        if (!holder)
            continue;
        GMimeHeaderList* list = g_mime_object_get_header_list(holder);
        for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
            headers.push_back(g_mime_header_list_get_header_at(list, i));
    }
    std::stable_sort(headers.begin(), headers.end(), [](GMimeHeader* a, GMimeHeader* b) {
        const gint64 oa = g_mime_header_get_offset(a);
        const gint64 ob = g_mime_header_get_offset(b);
        if ((oa < 0) != (ob < 0))
            return ob < 0;
        return oa >= 0 && oa < ob;
    });
    for (GMimeHeader* header : headers)
        WriteHeader(header, out);
    out += "\r\n";
}

void MimeDocument::WriteEntity(GMimeObject* object, std::string& out, int depth) const
{
    const EntityLayout* layout = m_layout.Find(object);
    if (layout && !SubtreeChanged(object)) {
        Copy(layout->start, layout->end, out);
        return;
    }
    if (depth > kMaxMimeDepth) {
        out += GMimeText(object);
        return;
    }
    WriteHeaders(object, layout, out);
    WriteBody(object, layout, out, depth);
}

void MimeDocument::WriteHeaders(GMimeObject* object, const EntityLayout* layout, std::string& out) const
{
    if (layout && !m_headersChanged.count(object)) {
        Copy(layout->start, layout->bodyStart, out);
        EnsureEmptyLineAfterHeaders(*layout, out);
        return;
    }
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
        WriteHeader(g_mime_header_list_get_header_at(list, i), out);
    out += "\r\n";
}

void MimeDocument::WriteBody(GMimeObject* object, const EntityLayout* layout, std::string& out, int depth) const
{
    if (layout && !ContentOrBelowChanged(object)) {
        Copy(layout->bodyStart, layout->end, out);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        // ContentChanged gave every multipart written here a usable boundary.
        const std::string boundary = BoundaryParameter(object) ? BoundaryParameter(object) : "";
        const size_t bodyStart = out.size();
        const bool mapped = layout && layout->childrenMapped && !m_newBoundary.count(object);
        if (mapped)
            Copy(layout->bodyStart, layout->preambleEnd, out);
        else if (const char* prologue = g_mime_multipart_get_prologue(multipart))
            out += ToCrLfBytes(prologue);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            const EntityLayout* childLayout = m_layout.Find(child);
            const bool atStart = out.size() == bodyStart;
            if (mapped && childLayout && childLayout->parent == object) {
                if (!atStart) {
                    if (childLayout->breakStart < childLayout->delimiterStart)
                        Copy(childLayout->breakStart, childLayout->delimiterStart, out);
                    else
                        out += "\r\n";
                }
                Copy(childLayout->delimiterStart, childLayout->start, out);
                if (out.back() != '\n')
                    out += "\r\n";
            } else {
                if (!atStart)
                    out += "\r\n";
                out += "--" + boundary + "\r\n";
            }
            WriteEntity(child, out, depth + 1);
        }
        if (mapped && layout->closingStart < layout->end)
            Copy(layout->closingStart, layout->end, out);
        else
            out += "\r\n--" + boundary + "--\r\n";
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            out += GMimeText(GMIME_OBJECT(inner));
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    if (layout && !m_contentChanged.count(object)) {
        Copy(layout->bodyStart, layout->end, out);
        return;
    }
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return;
    const GMimeContentEncoding stored = g_mime_data_wrapper_get_encoding(wrapper);
    const GMimeContentEncoding wanted = g_mime_part_get_content_encoding(part);
    if (stored == wanted || (IsIdentityEncoding(stored) && IsIdentityEncoding(wanted)))
        out += StreamBytes(g_mime_data_wrapper_get_stream(wrapper));
    else
        out += EncodeContent(DecodedContent(part), wanted);
}

}  // namespace Cdo
