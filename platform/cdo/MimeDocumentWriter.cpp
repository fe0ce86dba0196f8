/*
 * Serializes a changed MimeDocument by copying every loaded byte range that no change touched,
 * rewriting only the headers and bodies that changed, and then reading the result back to check
 * it. Write first re-encodes changed bodies whose lines could pass for delimiter lines, marks each
 * changed entity and its ancestors, then walks from the root headers down through WriteEntity,
 * WriteBody and WriteMultipartBody using the loaded layout offsets. Any case in which readers
 * could split the output differently calls Refuse, and the write methods return early once a
 * refusal is recorded. SerializeChecked then hands back the loaded bytes and the reason.
 */
#include "platform/cdo/MimeDocument.h"

#include <vector>

#include "platform/cdo/HeaderForms.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeTransferEncoding.h"
#include "platform/win32/CStringT.h"

namespace Cdo {

using namespace detail;

namespace {

// These texts are reasons handed to Refuse; the recorded one is what SerializeChecked reports
// through why.
const char* const kAmbiguous = "a multipart part holds another with the same boundary";
const char* const kUnwritableBoundary = "a multipart part's boundary cannot be written in a new delimiter line";
const char* const kTooDeep = "a part to be written lies deeper than the nesting followed here";
const char* const kNotAsWritten = "the written message does not read back as the parts it must hold";
const char* const kStrayLine = "a header block to be changed holds a line that is no header field";
const char* const kFoldedBoundary = "a multipart part's boundary is not written as it reads (folded or encoded)";
const char* const kUnreadable = "GMime cannot read the message";
const char* const kBareCrLines = "the message's lines end in a bare CR alone, which readers split differently";
const char* const kAfterDamagedEnd = "the message ends inside a damaged part that new bytes would follow";

// Appends what `stream` holds to `bytes`, with no copy in between.
void AppendStreamBytes(GMimeStream* stream, std::string& bytes)
{
    if (!stream)
        return;
    // The stream is rewound before reading so that it is appended whole, whatever its position. It
    // is rewound again afterwards so that later readers of the same stream start at its beginning.
    g_mime_stream_reset(stream);
    char buffer[16384];
    for (;;) {
        const ssize_t n = g_mime_stream_read(stream, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    g_mime_stream_reset(stream);
}

std::string StreamBytes(GMimeStream* stream)
{
    std::string bytes;
    AppendStreamBytes(stream, bytes);
    return bytes;
}

// A header as it goes into the output: raw name, colon, raw value, CR LF
// line ends (new values come with LF ends from GMime).
void WriteHeader(GMimeHeader* header, std::string& out)
{
    // The raw name and value keep the loaded spelling and folding. A header with no raw value gets
    // one space after the colon.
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
    out += LfToCrLf(value);
    // A value that does not end in a line break gets CR LF, so each header fills whole lines.
    if (out.back() != '\n')
        out += "\r\n";
}

void WriteAllHeaders(GMimeObject* object, std::string& out)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
        WriteHeader(g_mime_header_list_get_header_at(list, i), out);
}

bool IsContentField(std::string_view lowerName)
{
    // The comparison is case-sensitive, so the name must already be lowered. "content-" alone (8
    // characters) is not a content field.
    return lowerName.size() > 8 && lowerName.substr(0, 8) == "content-";
}

// A boundary of the characters MIME allows, which any reader sees the same.
bool IsUsableBoundary(const char* boundary)
{
    // The boundary must be 1 to 70 characters from the listed set and must not end in a space.
    // E.g. "abc def" passes, while "abc " and "a;b" fail.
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

bool StartsWithAny(std::string_view line, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (line.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

bool StartsAnyLine(std::string_view text, const std::vector<std::string>& prefixes)
{
    // The prefixes are tested at offset 0 and just after each LF.
    for (size_t start = 0; start < text.size();) {
        if (StartsWithAny(text.substr(start), prefixes))
            return true;
        const size_t lf = text.find('\n', start);
        start = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return false;
}

// In quoted-printable text "=2D" reads as the '-' it replaces.
void EscapeDelimiterLines(std::string& text, const std::vector<std::string>& prefixes)
{
    for (size_t start = 0; start < text.size();) {
        // Replacing the leading '-' with "=2D" leaves the decoded text the same, while no line
        // starts with the delimiter any more. E.g. "--b1 x" becomes "=2D-b1 x". The LF search then
        // continues from the same line start.
        if (StartsWithAny(std::string_view(text).substr(start), prefixes))
            text.replace(start, 1, "=2D");
        const size_t lf = text.find('\n', start);
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
}

// An entity as GMime itself writes it, with CR LF line ends: only for an
// embedded message made here, which our own writer does not follow.
std::string GMimeText(GMimeObject* object)
{
    GMimeFormatOptions* options = g_mime_format_options_new();
    // The DOS newline format makes GMime write CR LF, which matches the rest of the output.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> memory = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, options, memory.get());
    g_mime_format_options_free(options);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

}  // namespace

void MimeDocument::ProtectChangedBodies()
{
    // A changed leaf part whose stored body has a line beginning with the delimiter of any
    // enclosing multipart is rewritten as quoted-printable with that line escaped. Otherwise the
    // line would end the part early for a reader.
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    const std::vector<GMimeObject*> changed(m_contentChanged.begin(), m_contentChanged.end());
    for (GMimeObject* object : changed) {
        if (!GMIME_IS_PART(object))
            continue;
        std::vector<std::string> delimiters;
        // The loop climbs from the part through every ancestor and collects "--" plus the boundary
        // of each one that names a boundary.
        for (auto parent = parents.find(object); parent != parents.end(); parent = parents.find(parent->second))
            if (const char* boundary = BoundaryParameter(parent->second))
                delimiters.push_back(std::string("--") + boundary);
        GMimePart* part = GMIME_PART(object);
        GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
        const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
        // Base64 text has no '-', so it cannot start a delimiter line. Parts with no enclosing
        // boundary or no content are also left alone.
        if (delimiters.empty() || !wrapper || encoding == GMIME_CONTENT_ENCODING_BASE64)
            continue;
        const std::string raw = StreamBytes(g_mime_data_wrapper_get_stream(wrapper));
        // The raw stream text is what WriteBody emits only when the stored and wanted encodings
        // agree, and any two identity encodings count as agreeing. Parts that fail this test are
        // skipped here.
        const bool stored = g_mime_data_wrapper_get_encoding(wrapper) == encoding ||
                            (IsIdentityEncoding(g_mime_data_wrapper_get_encoding(wrapper)) && IsIdentityEncoding(encoding));
        if (!stored || !StartsAnyLine(raw, delimiters))
            continue;
        // Text that is already quoted-printable is escaped as it is; anything else is decoded and
        // then encoded afresh as quoted-printable.
        std::string encoded = encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                  ? raw
                                  : EncodeContent(DecodedContent(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        EscapeDelimiterLines(encoded, delimiters);
        SetContent(part, std::move(encoded), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        // A changed transfer encoding is recorded as a changed field, so the header rewrite writes
        // the new Content-Transfer-Encoding.
        if (encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
            FieldChanged(object, "Content-Transfer-Encoding");
        }
    }
}

void MimeDocument::CollectChangedSubtrees() const
{
    const std::map<GMimeObject*, GMimeObject*> parents = Parents();
    m_changedSubtrees.clear();
    auto mark = [&](GMimeObject* object) {
        // The lambda marks an object and each of its ancestors. When insert returns false, that
        // chain is already marked, so the climb stops there.
        for (GMimeObject* current = object; current && m_changedSubtrees.insert(current).second;) {
            const auto parent = parents.find(current);
            current = parent == parents.end() ? nullptr : parent->second;
        }
    };
    // Fields changed on the message itself are left out here, because WriteRootHeaders writes them
    // without the body tree being marked.
    for (const auto& [holder, names] : m_changedFields)
        if (holder != GMIME_OBJECT(m_message.get()))
            mark(holder);
    for (GMimeObject* object : m_contentChanged)
        mark(object);
    // An old root that is no longer on top still has to be written under its new parent, so it and
    // its chain are marked.
    if (IsMovedRoot(m_loadedRoot.get()))
        mark(m_loadedRoot.get());
}

bool MimeDocument::ContentOrBelowChanged(GMimeObject* object) const
{
    // The result is true for changed content, or for a multipart with a direct child on a changed
    // chain. A multipart whose own fields are the only change gives false, so its body can still
    // be copied.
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

bool MimeDocument::IsMovedRoot(GMimeObject* object) const
{
    // The loaded root counts as moved once the document's root is some other object.
    return object && object == m_loadedRoot.get() && object != Root();
}

const EntityLayout* MimeDocument::PlaceTaken(GMimeObject* child, GMimeObject* parent) const
{
    const auto found = m_placeOf.find(child);
    const EntityLayout* layout = found == m_placeOf.end() ? nullptr : m_layout.Find(found->second);
    // The layout is returned only when it is undamaged and was loaded under the same parent, so
    // its delimiter line can be reused for the new child.
    return layout && !layout->damage && layout->parent == parent ? layout : nullptr;
}

bool MimeDocument::MayRewrite(GMimeObject* object, const EntityLayout* layout) const
{
    // The checks run in this order: loaded damage, then an ambiguous boundary, then, for a loaded
    // multipart whose body will be rewritten, whether its boundary appears literally in its loaded
    // header bytes. The result is false once any refusal is recorded, including an earlier one.
    if (layout && layout->damage) {
        Refuse(layout->damage);
    } else if (m_ambiguous.count(object)) {
        Refuse(kAmbiguous);
    } else if (layout && GMIME_IS_MULTIPART(object) && ContentOrBelowChanged(object)) {
        // Its delimiter lines are written again under the boundary GMime
        // read: only where the header names it as it is do readers agree.
        const char* boundary = BoundaryParameter(object);
        const std::string_view header = std::string_view(Bytes()).substr(layout->start, layout->bodyStart - layout->start);
        if (!boundary || header.find(boundary) == std::string_view::npos)
            Refuse(kFoldedBoundary);
    }
    return m_refusal.empty();
}

void MimeDocument::Copy(size_t from, size_t to, std::string& out) const
{
    // An empty or reversed range appends nothing.
    if (to > from)
        out.append(Bytes(), from, to - from);
}

void MimeDocument::CopyToEnd(const EntityLayout& layout, size_t from, std::string& out) const
{
    Copy(from, layout.end, out);
    // This records the output size at the moment the input's last byte has been copied, so Write
    // can tell whether new bytes follow the input's end.
    if (layout.end == Bytes().size())
        m_inputEndWrittenAt = out.size();
}

bool MimeDocument::SerializeChecked(SharedBytes& bytes, std::string* why)
{
    // Unreadable input or bare-CR line ends block any change. The bare-CR reason is assigned
    // directly, so it replaces whatever reason came before.
    if (IsChanged() && m_unreadable)
        Refuse(kUnreadable);
    // Says more than the damage it makes a change run into.
    if (IsChanged() && m_bareCrLines)
        m_refusal = kBareCrLines;
    if (IsChanged() && m_refusal.empty()) {
        std::string written = Write();
        // The written bytes become the result only if neither the writing nor the read-back check
        // records a refusal.
        if (m_refusal.empty() && !ReadsAsWritten(written))
            Refuse(kNotAsWritten);
        if (m_refusal.empty())
            bytes = std::make_shared<const std::string>(std::move(written));
    }
    // On a refusal, or when nothing changed, the loaded bytes are returned as they were, and why
    // receives the reason, which is empty when nothing was refused.
    if (!m_refusal.empty() || !IsChanged()) {
        bytes = m_bytes;
        if (why)
            *why = m_refusal;
    }
    return m_refusal.empty();
}

bool MimeDocument::SerializeChecked(std::string& bytes, std::string* why)
{
    SharedBytes shared;
    const bool written = SerializeChecked(shared, why);
    // The shared bytes are copied into the caller's string; the return value still says whether
    // the change was written.
    bytes = *shared;
    return written;
}

std::string MimeDocument::Serialize()
{
    std::string bytes;
    // The outcome is dropped, so on a refusal the caller gets the loaded bytes with no sign of the
    // refusal.
    SerializeChecked(bytes);
    return bytes;
}

std::string MimeDocument::Write()
{
    // The order matters: ProtectChangedBodies can replace content and record a field change, which
    // CollectChangedSubtrees must then see.
    ProtectChangedBodies();
    CollectChangedSubtrees();
    std::string out;
    // Mostly the same bytes again, and the new contents: one allocation,
    // not one per doubling (room never written is never touched).
    size_t expected = Bytes().size() + Bytes().size() / 32 + 65536;
    for (GMimeObject* object : m_contentChanged) {
        GMimeDataWrapper* wrapper = GMIME_IS_PART(object) ? g_mime_part_get_content(GMIME_PART(object)) : nullptr;
        GMimeStream* stream = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
        const gint64 length = stream ? g_mime_stream_length(stream) : -1;
        if (length > 0)
            expected += static_cast<size_t>(length);
    }
    out.reserve(expected);
    // The position is reset so that a stale value from an earlier Write cannot pass the damage
    // check below.
    m_inputEndWrittenAt = std::string::npos;
    WriteRootHeaders(out);
    if (GMimeObject* root = Root())
        WriteBody(root, m_layout.Find(root), out, 0);
    // A damaged part the input ends in was read only as far as the input
    // went. Bytes after it (a new part, a closing delimiter) can make readers
    // take it otherwise: a cut-off header line that names the boundary of a
    // multipart around it, once completed, opens a multipart that swallows
    // the new parts.
    if (m_inputEndWrittenAt < out.size())
        if (const char* damage = m_layout.DamageAtEnd())
            Refuse(std::string(kAfterDamagedEnd) + " (" + damage + ")");
    return out;
}

void MimeDocument::WriteFields(const EntityLayout& layout, FieldScope scope,
                               std::initializer_list<GMimeObject*> holders, std::string& out) const
{
    // The lambda returns the first of the holders that changed a field of that name, or null.
    auto changedIn = [&](const std::string& name) -> GMimeObject* {
        for (GMimeObject* holder : holders) {
            const auto found = m_changedFields.find(holder);
            if (found != m_changedFields.end() && found->second.count(name))
                return holder;
        }
        return nullptr;
    };
    auto inScope = [scope](const std::string& name) {
        // All takes every field, ContentOnly takes only Content-* fields, and OthersOnly takes
        // only the rest.
        return scope == FieldScope::All || (scope == FieldScope::ContentOnly) == IsContentField(name);
    };
    // GMime's fields of a changed name replace the loaded ones one for one,
    // in their order; those left over are new and go to the end.
    struct Current {
        std::vector<GMimeHeader*> headers;
        size_t next = 0;
    };
    // For each name this keeps GMime's current headers of that name, gathered once from the holder
    // that asks first, and a cursor into them.
    std::map<std::string, Current> current;
    auto currentOf = [&](GMimeObject* holder, const std::string& name) -> Current& {
        auto found = current.find(name);
        if (found != current.end())
            return found->second;
        Current& fields = current[name];
        GMimeHeaderList* list = g_mime_object_get_header_list(holder);
        for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
            if (EqualsNoCase(g_mime_header_get_name(header), name.c_str()))
                fields.headers.push_back(header);
        }
        return fields;
    };
    size_t emptyLine = 0;
    const std::vector<HeaderField> fields = SplitHeaderFields(Bytes(), layout.start, layout.bodyStart, emptyLine);
    // Any scope other than All, or any holder with changed fields, means the block is edited
    // rather than copied whole.
    bool editing = scope != FieldScope::All;
    for (GMimeObject* holder : holders)
        editing = editing || m_changedFields.count(holder);
    // Readers split such a block differently (one takes the line for the
    // body's start): it is only ever copied whole. A mailbox separator line
    // in front of a message is none of that.
    for (const HeaderField& field : fields) {
        // A "From " line at the very start is the mailbox separator and is let through.
        const bool separator = field.start == 0 && Bytes().compare(0, 5, "From ") == 0;
        if (editing && field.name.empty() && !separator) {
            const std::string_view line = std::string_view(Bytes()).substr(field.start, field.end - field.start);
            const char* unfolded = UnfoldedBoundaryForm(line);
            // A more specific reason from UnfoldedBoundaryForm, when it gives one, replaces the
            // general kStrayLine.
            Refuse(unfolded ? unfolded : kStrayLine);
            return;
        }
    }
    for (const HeaderField& field : fields) {
        if (field.name.empty()) {
            if (scope != FieldScope::ContentOnly)  // a line that is no field stays on top
                Copy(field.start, field.end, out);
        } else if (!inScope(field.name)) {
            continue;
        } else if (GMimeObject* holder = changedIn(field.name)) {
            Current& fields = currentOf(holder, field.name);
            if (fields.next < fields.headers.size())
                WriteHeader(fields.headers[fields.next++], out);
        } else {
            Copy(field.start, field.end, out);
        }
    }
    // The copied block must end in a line break before any new fields follow.
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    // When a changed name has more GMime headers than loaded lines, the rest are written here,
    // after all loaded fields.
    for (GMimeObject* holder : holders) {
        const auto found = m_changedFields.find(holder);
        if (found == m_changedFields.end())
            continue;
        for (const std::string& name : found->second) {
            if (!inScope(name))
                continue;
            Current& fields = currentOf(holder, name);
            while (fields.next < fields.headers.size())
                WriteHeader(fields.headers[fields.next++], out);
        }
    }
    if (scope == FieldScope::OthersOnly)
        return;  // the new top part's fields follow
    // The loaded empty line between header and body is copied as it was; when there was none, CR
    // LF is written.
    if (layout.hasEmptyLine)
        Copy(emptyLine, layout.bodyStart, out);
    else
        out += "\r\n";
}

void MimeDocument::WriteRootHeaders(std::string& out) const
{
    GMimeObject* root = Root();
    const EntityLayout* layout = m_layout.Find(m_loadedRoot.get());
    if (!layout) {
        // Nothing was loaded: the message's fields and those of its new content.
        WriteAllHeaders(GMIME_OBJECT(m_message.get()), out);
        if (root)
            WriteAllHeaders(root, out);
        out += "\r\n";
        return;
    }
    // If the root is unchanged, the message's fields and the root's fields share one loaded block
    // and are edited together.
    if (root == m_loadedRoot.get()) {
        WriteFields(*layout, FieldScope::All, {GMIME_OBJECT(m_message.get()), root}, out);
        return;
    }
    // A new top part: the loaded content fields go down with the old one.
    WriteFields(*layout, FieldScope::OthersOnly, {GMIME_OBJECT(m_message.get())}, out);
    if (root)
        WriteAllHeaders(root, out);
    out += "\r\n";
}

void MimeDocument::WriteEntity(GMimeObject* object, std::string& out, int depth) const
{
    const EntityLayout* layout = m_layout.Find(object);
    const bool moved = IsMovedRoot(object);
    // An untouched loaded entity is copied verbatim, header and body, and that includes its nested
    // parts.
    if (layout && !moved && !SubtreeChanged(object)) {
        CopyToEnd(*layout, layout->start, out);
        return;
    }
    if (!m_refusal.empty() || !MayRewrite(object, layout))
        return;
    // Depth counts multipart nesting, starting at 0 for the root's body.
    if (depth > kMaxMimeDepth) {
        Refuse(kTooDeep);
        return;
    }
    if (!layout) {
        WriteAllHeaders(object, out);
        out += "\r\n";
    } else {
        // A moved old root keeps only its Content-* fields, since the others stayed with the
        // message.
        WriteFields(*layout, moved ? FieldScope::ContentOnly : FieldScope::All, {object}, out);
    }
    WriteBody(object, layout, out, depth);
}

void MimeDocument::WriteBody(GMimeObject* object, const EntityLayout* layout, std::string& out, int depth) const
{
    if (!m_refusal.empty())
        return;
    // When only the entity's own fields changed, its body is copied from bodyStart.
    if (layout && !ContentOrBelowChanged(object)) {
        CopyToEnd(*layout, layout->bodyStart, out);
        return;
    }
    if (!MayRewrite(object, layout))
        return;
    if (GMIME_IS_MULTIPART(object)) {
        WriteMultipartBody(object, layout, out, depth);
        return;
    }
    // An embedded message is written whole as GMime formats it, not by this walk.
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            out += GMimeText(GMIME_OBJECT(inner));
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return;
    const GMimeContentEncoding stored = g_mime_data_wrapper_get_encoding(wrapper);
    const GMimeContentEncoding wanted = g_mime_part_get_content_encoding(part);
    // The stored bytes go out as they are when the encodings agree; otherwise the content is
    // decoded and encoded anew in the wanted encoding.
    if (stored == wanted || (IsIdentityEncoding(stored) && IsIdentityEncoding(wanted)))
        AppendStreamBytes(g_mime_data_wrapper_get_stream(wrapper), out);
    else
        out += EncodeContent(DecodedContent(part), wanted);
}

void MimeDocument::WriteMultipartBody(GMimeObject* object, const EntityLayout* layout, std::string& out,
                                      int depth) const
{
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const char* boundary = BoundaryParameter(object);
    // The loaded preamble (with the line break in front of the first
    // delimiter), delimiter lines and closing stay as they were; only a new
    // part gets a delimiter line of its own.
    if (layout)
        Copy(layout->bodyStart, layout->firstDelimiter, out);
    else if (const char* prologue = g_mime_multipart_get_prologue(multipart))
        out += LfToCrLf(prologue);
    const size_t afterPreamble = out.size();
    bool lastLoaded = false;
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        const EntityLayout* childLayout = m_layout.Find(child);
        // If nothing has been written since the preamble, this child is the first part.
        const bool atStart = out.size() == afterPreamble;
        // A child counts as loaded only if it was loaded under this same multipart and is not the
        // moved old root.
        lastLoaded = layout && childLayout && childLayout->parent == object && !IsMovedRoot(child);
        // A loaded child keeps its delimiter line, and so does a new part
        // made around one where it stood.
        const EntityLayout* delimiter = lastLoaded ? childLayout : layout ? PlaceTaken(child, object) : nullptr;
        if (delimiter) {
            // Its line break in front, unless that went with the preamble.
            if (delimiter->delimiterStart == layout->firstDelimiter) {
                if (!atStart)
                    out += "\r\n";
            } else if (delimiter->breakStart < delimiter->delimiterStart) {
                Copy(delimiter->breakStart, delimiter->delimiterStart, out);
            } else {
                out += "\r\n";
            }
            Copy(delimiter->delimiterStart, delimiter->start, out);
            if (out.back() != '\n')
                out += "\r\n";
        } else {
            // A new delimiter line under a loaded boundary must spell that boundary in a form
            // readers agree on; e.g. a boundary containing ';' is refused.
            if (layout && !IsUsableBoundary(boundary)) {
                Refuse(kUnwritableBoundary);
                return;
            }
            // A leading CR LF separates the new line from the previous part, or from a new
            // prologue that does not end in a line break.
            if (!atStart || (!layout && afterPreamble > 0 && out.back() != '\n'))
                out += "\r\n";
            out += std::string("--") + (boundary ? boundary : "") + "\r\n";
        }
        WriteEntity(child, out, depth + 1);
        if (!m_refusal.empty())
            return;
    }
    // A loaded closing delimiter and epilogue are copied. A new multipart, or one whose last part
    // is new, gets a fresh closing line. A loaded multipart without a closing line whose last part
    // is loaded gets none, as in the input.
    if (layout && layout->hasClosing)
        Copy(layout->closingStart, layout->end, out);
    else if (!layout || !lastLoaded)
        out += std::string("\r\n--") + (boundary ? boundary : "") + "--\r\n";
}

bool MimeDocument::ReadsAsWritten(std::string_view out) const
{
    GMimeObject* root = Root();
    if (!root)
        return true;
    // The root's own header block is skipped, and checking starts at the body start FindBodyStart
    // finds from offset 0.
    const size_t bodyStart = FindBodyStart(out, 0, out.size());
    return EntityReadsAsWritten(root, out, bodyStart, out.size(), 0);
}

// `start` is where the entity's body begins in `out` (its header block is
// the writer's own), `end` where the delimiter lines around it end it.
bool MimeDocument::EntityReadsAsWritten(GMimeObject* object, std::string_view out, size_t start, size_t end,
                                        int depth) const
{
    const EntityLayout* layout = m_layout.Find(object);
    // An entity whose body did not change must reproduce its loaded body bytes exactly.
    if (layout && !ContentOrBelowChanged(object))
        return out.substr(start, end - start) ==
               std::string_view(Bytes()).substr(layout->bodyStart, layout->end - layout->bodyStart);
    // Leaf parts with new content, and anything at the depth limit, are not checked further.
    if (!GMIME_IS_MULTIPART(object) || depth >= kMaxMimeDepth)
        return true;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const char* boundary = BoundaryParameter(object);
    const std::vector<DelimiterLine> lines = FindDelimiterLines(out, start, end, boundary ? boundary : "");
    // With a closing line, the last part ends at the line break in front of it; without one, it
    // ends at end.
    const size_t closingAt = !lines.empty() && lines.back().closing ? lines.back().breakStart : end;
    const int count = g_mime_multipart_get_count(multipart);
    // Opening delimiter lines must match the children in number. E.g. three parts need three lines
    // plus an optional closing one, so a stray delimiter line inside a body shows up here.
    const size_t opening = lines.size() - (!lines.empty() && lines.back().closing ? 1 : 0);
    if (static_cast<int>(opening) != count)
        return false;
    // A loaded multipart keeps its preamble, and its closing line and epilogue.
    if (layout && count > 0 &&
        out.substr(start, lines[0].lineStart - start) !=
            std::string_view(Bytes()).substr(layout->bodyStart, layout->firstDelimiter - layout->bodyStart))
        return false;
    if (layout && layout->hasClosing &&
        out.substr(closingAt, end - closingAt) !=
            std::string_view(Bytes()).substr(layout->closingStart, layout->end - layout->closingStart))
        return false;
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        const size_t childStart = lines[i].lineEnd;
        // Each child runs from the end of its delimiter line to the break before the next line.
        const size_t childEnd = i + 1 < count ? lines[i + 1].breakStart : closingAt;
        if (childEnd < childStart)
            return false;
        const EntityLayout* childLayout = m_layout.Find(child);
        // An untouched child must match its loaded bytes, header included.
        if (childLayout && !SubtreeChanged(child) && !IsMovedRoot(child)) {
            if (out.substr(childStart, childEnd - childStart) !=
                std::string_view(Bytes()).substr(childLayout->start, childLayout->end - childLayout->start))
                return false;
            continue;
        }
        // A changed child is checked recursively from its own body start, within its
        // delimiter-bounded range.
        if (!EntityReadsAsWritten(child, out, FindBodyStart(out, childStart, childEnd), childEnd, depth + 1))
            return false;
    }
    return true;
}

}  // namespace Cdo
