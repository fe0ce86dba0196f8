#include "platform/cdo/MimeDocument.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeTransferEncoding.h"

namespace Cdo {

using namespace detail;

namespace {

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

bool IsIdentityEncoding(GMimeContentEncoding encoding)
{
    return encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
           encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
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
    out += LfToCrLf(value);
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

}  // namespace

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
        out.append(Bytes(), from, to - from);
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

bool MimeDocument::SerializeChecked(SharedBytes& bytes)
{
    if (!IsChanged()) {
        bytes = m_bytes;
        return true;
    }
    bytes = std::make_shared<const std::string>(Serialize());
    MimeDocument written;
    written.Load(bytes);
    return StructureOf(written.Root(), 0) == StructureOf(Root(), 0);
}

bool MimeDocument::SerializeChecked(std::string& bytes)
{
    SharedBytes shared;
    const bool same = SerializeChecked(shared);
    bytes = *shared;
    return same;
}

std::string MimeDocument::Serialize()
{
    if (!IsChanged())
        return Bytes();
    ProtectChangedBodies();
    CollectChangedSubtrees();
    std::string out;
    // Mostly the same bytes again: one allocation, not one per doubling.
    out.reserve(Bytes().size() + Bytes().size() / 32 + 65536);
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
            out += LfToCrLf(prologue);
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
