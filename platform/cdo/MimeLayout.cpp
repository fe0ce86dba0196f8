/*
 * Maps a GMime tree onto the raw bytes it was parsed from. It records where each entity's header
 * block, body and multipart delimiter lines lie, and marks an entity damaged wherever readers
 * could split it differently. Scan starts at the root, which covers all the bytes. ScanEntity
 * reads the header fields, places the body and, for a multipart, finds the delimiter lines and
 * recurses into the byte range between each pair. When the delimiter lines and GMime's children do
 * not match, MarkUnknown gives the whole subtree a layout with no positions. The results live in
 * m_entities, keyed by object, and each entry holds a reference to its object.
 */
#include "platform/cdo/MimeLayout.h"

#include <string>

#include "platform/cdo/HeaderForms.h"
#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

// One past the line that starts at `pos` (its LF included), at most `end`.
size_t LineEnd(std::string_view bytes, size_t pos, size_t end)
{
    const size_t lf = bytes.find('\n', pos);
    // A line that `end` cuts off before its LF ends at `end`. For "ab\ncd" with pos 0 and end 5,
    // the LF at 2 gives 3.
    return lf == std::string_view::npos || lf >= end ? end : lf + 1;
}

// The line without its line break.
std::string_view LineText(std::string_view bytes, size_t pos, size_t next)
{
    std::string_view line = bytes.substr(pos, next - pos);
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    // A CR is dropped even when no LF follows, so a line cut at `end` right after a CR reads the
    // same as a full CRLF line.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool IsLinearWhiteSpace(std::string_view text)
{
    // Empty text counts as white space, so a bare "--boundary" line qualifies as a delimiter.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// ScanEntity tests a child's damage against kBodyElsewhere by address, so each reason must stay
// one shared constant and never be a copy.
const char* const kNoBoundary = "a multipart part names no boundary";
const char* const kNoDelimiters = "a multipart part has no delimiter lines";
const char* const kDisagree = "the delimiter lines of a multipart part and the parts GMime reads in it disagree";
const char* const kInsideDamaged = "a part lies in a multipart part whose delimiter lines are damaged";
const char* const kStrayLine = "a header block holds a line that is no header field";
const char* const kDuplicateField = "a part has more than one Content-Type or Content-Transfer-Encoding field";
const char* const kBlankBeforeColon = "a header field has a blank before its colon, where readers differ on whether "
                                     "the header block ends";
const char* const kBareCr = "a header block holds a bare CR, which readers take for a line end or not";
const char* const kBoundaryLineBreak = "a multipart part's boundary holds a line break";
const char* const kBodyElsewhere = "GMime reads the body of a part where its header block and delimiter lines do not "
                                   "put it";

// Whether GMime read the body of `object` at bytes[bodyStart, end).
bool ParserAgrees(GMimeObject* object, const EntityLayout& layout, size_t size)
{
    if (!GMIME_IS_PART(object))
        return true;  // a multipart's children are checked one by one; an embedded message is carried whole
    GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
    GMimeStream* stream = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    // With no content stream there is nothing to compare, so GMime agrees only if the scan also
    // found an empty body.
    if (!stream)
        return layout.bodyStart >= layout.end;
    // A negative bound_end is taken to reach the end of the scanned bytes.
    const gint64 end = stream->bound_end < 0 ? static_cast<gint64>(size) : stream->bound_end;
    // An empty body lies nowhere in particular (the line break in front of
    // the next delimiter may end the header block).
    if (end <= stream->bound_start && layout.bodyStart >= layout.end)
        return true;
    // Both ends must match exactly. A scanned body of [120, 300) needs stream bounds of 120 and
    // 300.
    return stream->bound_start == static_cast<gint64>(layout.bodyStart) && end == static_cast<gint64>(layout.end);
}

// The first line at or after `pos` that starts with `marker` (`pos` counts
// as a line start), or npos. A marker starts with '-', which base64 never
// holds: the search passes over an attachment in one go, and over text by
// the lines that hold a '-', not line by line.
size_t FindMarkerLine(std::string_view bytes, size_t pos, std::string_view marker)
{
    for (size_t at = pos; at < bytes.size();) {
        const size_t dash = bytes.find('-', at);
        if (dash == std::string_view::npos)
            return dash;
        // `pos` counts as a line start even in mid-line. FindDelimiterLines relies on this when it
        // passes a body start or the end of a previous delimiter line.
        const bool lineStart = dash == pos || bytes[dash - 1] == '\n';
        if (lineStart && bytes.compare(dash, marker.size(), marker) == 0)
            return dash;
        // No line starts before the next line feed.
        const size_t lineFeed = bytes.find('\n', dash);
        // The '-' sits on the last line and did not match, so nothing after it can.
        if (lineFeed == std::string_view::npos)
            return lineFeed;
        at = lineFeed + 1;
    }
    return std::string_view::npos;
}

bool HasBareCr(std::string_view bytes)
{
    // A CR as the very last byte counts as bare.
    for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1))
        if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n')
            return true;
    return false;
}

}  // namespace

std::vector<DelimiterLine> FindDelimiterLines(std::string_view bytes, size_t from, size_t to,
                                              std::string_view boundary)
{
    std::vector<DelimiterLine> delimiters;
    if (boundary.empty())
        return delimiters;
    // For boundary "b", the marker is "--b".
    const std::string marker = "--" + std::string(boundary);
    // Truncating the bytes at `to` makes a marker that straddles `to` fail the compare.
    const std::string_view scanned = bytes.substr(0, to);
    for (size_t pos = FindMarkerLine(scanned, from, marker); pos != std::string_view::npos;) {
        const size_t next = LineEnd(bytes, pos, to);
        const std::string_view line = LineText(bytes, pos, next);
        // A boundary that holds a line break makes the marker longer than its line, so such a
        // match is dropped here.
        if (line.size() >= marker.size() && line.compare(0, marker.size(), marker) == 0) {
            std::string_view rest = line.substr(marker.size());
            // "--b--  " is closing with rest "  ". "--bx" leaves "x", so it belongs to a longer
            // boundary and is no delimiter here.
            const bool closing = rest.substr(0, 2) == "--";
            if (closing)
                rest.remove_prefix(2);
            if (IsLinearWhiteSpace(rest)) {
                // The line break in front belongs to the delimiter, but
                // never reaches back into the previous delimiter line.
                size_t breakStart = pos;
                // For a delimiter at `from`, breakStart stays equal to pos, which gives an empty
                // break. For "text\r\n--b" with the marker at 50, breakStart is 48.
                const size_t floor = delimiters.empty() ? from : delimiters.back().lineEnd;
                if (breakStart > floor && bytes[breakStart - 1] == '\n')
                    --breakStart;
                if (breakStart > floor && bytes[breakStart - 1] == '\r')
                    --breakStart;
                delimiters.push_back(DelimiterLine{breakStart, pos, next, closing});
                // Scanning ends at the closing line, so marker lines in the epilogue are never
                // counted. This also leaves at most one closing delimiter.
                if (closing)
                    break;
            }
        }
        pos = FindMarkerLine(scanned, next, marker);
    }
    return delimiters;
}

size_t FindBodyStart(std::string_view bytes, size_t start, size_t end, bool* hasEmptyLine)
{
    if (hasEmptyLine)
        *hasEmptyLine = false;
    for (size_t pos = start; pos < end;) {
        const size_t next = LineEnd(bytes, pos, end);
        // The empty line must end in LF. A lone "\r" cut off at `end` does not end the block.
        if (LineText(bytes, pos, next).empty() && next > pos && bytes[next - 1] == '\n') {
            if (hasEmptyLine)
                *hasEmptyLine = true;
            return next;
        }
        pos = next;
    }
    return end;
}

std::vector<HeaderField> SplitHeaderFields(std::string_view bytes, size_t start, size_t end, size_t& emptyLine)
{
    std::vector<HeaderField> fields;
    emptyLine = end;
    for (size_t pos = start; pos < end;) {
        const size_t next = LineEnd(bytes, pos, end);
        const std::string_view line = bytes.substr(pos, next - pos);
        // Only a line that is exactly a line break ends the block. A line of blanks starts with a
        // blank, so it is taken as a continuation.
        if (line == "\r\n" || line == "\n") {
            emptyLine = pos;
            break;
        }
        // A blank-led line with no field before it falls to the else branch, and its leading blank
        // (below 33) empties its name.
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
            fields.back().end = next;
        } else {
            // A name is printable ASCII without blanks, up to the colon.
            const size_t colon = line.find(':');
            std::string name(colon == std::string_view::npos ? std::string_view() : line.substr(0, colon));
            // Trailing blanks are trimmed, so "Subject :" is named "subject". ScanEntity spots the
            // blank through the byte that follows the name.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.pop_back();
            for (char& c : name) {
                // Any byte outside 33 to 126 empties the name, whether char is signed or not.
                if (c < 33 || c > 126) {
                    name.clear();
                    break;
                }
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            fields.push_back(HeaderField{pos, next, std::move(name)});
        }
        pos = next;
    }
    return fields;
}

void MimeLayout::Scan(std::string_view bytes, GMimeObject* root, bool checkParser)
{
    m_entities.clear();
    m_size = bytes.size();
    // With no root the map stays empty, so Find returns null for everything.
    if (!root)
        return;
    EntityLayout layout;
    layout.start = 0;
    layout.end = bytes.size();
    ScanEntity(bytes, root, layout, 0, checkParser);
}

void MimeLayout::Rescan(std::string_view bytes, GMimeObject* root)
{
    // Damage must be collected before the move, because the new scan starts from an empty map.
    std::map<GMimeObject*, const char*> damaged;
    for (const auto& [object, entry] : m_entities)
        if (entry.layout.damage)
            damaged.emplace(object, entry.layout.damage);
    // The entries hold the objects: keep them alive until the new scan holds them too.
    const std::map<GMimeObject*, Entry> previous = std::move(m_entities);
    // The parser is not checked, because this tree was not parsed from these bytes.
    Scan(bytes, root, false);
    for (const auto& [object, damage] : damaged) {
        const auto found = m_entities.find(object);
        // A reason found by the new scan takes precedence over the old one. Objects that are new
        // to this scan have nothing to restore.
        if (found != m_entities.end() && !found->second.layout.damage)
            found->second.layout.damage = damage;
    }
}

const EntityLayout* MimeLayout::Find(GMimeObject* object) const
{
    const auto found = m_entities.find(object);
    // The pointer points into the map and is invalidated by Scan, Rescan or Clear.
    return found == m_entities.end() ? nullptr : &found->second.layout;
}

const char* MimeLayout::DamageAtEnd() const
{
    if (m_size == 0)
        return nullptr;
    // Parts below a damaged multipart lie nowhere (end 0); the multipart covers them.
    for (const auto& [object, entry] : m_entities)
        if (entry.layout.damage && entry.layout.end == m_size)
            return entry.layout.damage;
    return nullptr;
}

void MimeLayout::MarkUnknown(GMimeObject* object, GMimeObject* parent, const char* damage, int depth)
{
    // Start and end stay 0: no positions are known.
    EntityLayout layout;
    layout.parent = parent;
    layout.damage = damage;
    // This overwrites any entry that ScanEntity made for the object earlier.
    m_entities[object] = Entry{GObjectPtr<GMimeObject>::Share(object), layout};
    if (!GMIME_IS_MULTIPART(object) || depth >= kMaxMimeDepth)
        return;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        MarkUnknown(g_mime_multipart_get_part(multipart, i), object, kInsideDamaged, depth + 1);
}

void MimeLayout::ScanEntity(std::string_view bytes, GMimeObject* object, EntityLayout layout, int depth,
                            bool checkParser)
{
    size_t emptyLine = 0;
    int types = 0;
    int encodings = 0;
    // This holds the reason from the first stray line that UnclearedBoundaryForm flags. It is used
    // only when the multipart has no boundary parameter.
    const char* unfoldedBoundary = nullptr;
    std::string_view contentType;
    for (const HeaderField& field : SplitHeaderFields(bytes, layout.start, layout.end, emptyLine)) {
        // Readers split such a block differently (one takes the line for the
        // start of the body). A mailbox separator in front of a message is none.
        if (field.name.empty() && !(field.start == 0 && bytes.substr(0, 5) == "From "))
            layout.damage = kStrayLine;
        if (field.name.empty() && !unfoldedBoundary)
            unfoldedBoundary = UnfoldedBoundaryForm(bytes.substr(field.start, field.end - field.start));
        // Each duplicate is counted here, even though only the last Content-Type value is kept.
        types += field.name == "content-type";
        encodings += field.name == "content-transfer-encoding";
        // Python's email ends the header block at such a line, GMime reads a field.
        if (!field.name.empty() && bytes[field.start + field.name.size()] != ':')
            layout.damage = kBlankBeforeColon;
        const size_t colon = bytes.find(':', field.start);
        // The value runs from after the colon to the field's end, continuation lines and final
        // line break included.
        const std::string_view value =
            field.name.empty() ? std::string_view() : bytes.substr(colon + 1, field.end - colon - 1);
        // The encoding form is checked only for leaf parts.
        if (field.name == "content-transfer-encoding" && GMIME_IS_PART(object))
            if (const char* why = UnclearEncodingForm(value))
                layout.damage = why;
        if (field.name == "content-type")
            contentType = value;
    }
    // Later checks overwrite earlier reasons. Duplicate fields outrank a bare CR, which outranks
    // the per-field reasons, and kBodyElsewhere and the multipart checks below outrank all of
    // these.
    if (HasBareCr(bytes.substr(layout.start, emptyLine - layout.start)))
        layout.damage = kBareCr;
    // Readers take different ones of them.
    if (types > 1 || encodings > 1)
        layout.damage = kDuplicateField;
    layout.hasEmptyLine = emptyLine < layout.end;
    // For an empty line "\r\n" at 40, bodyStart is 42. With no empty line, the body is empty and
    // lies at `end`.
    layout.bodyStart = layout.hasEmptyLine ? LineEnd(bytes, emptyLine, layout.end) : layout.end;
    if (checkParser && !ParserAgrees(object, layout, bytes.size()))
        layout.damage = kBodyElsewhere;

    // A multipart at the depth limit is stored like a leaf, and its children get no entries, so
    // Find returns null for them.
    GMimeMultipart* multipart = GMIME_IS_MULTIPART(object) && depth < kMaxMimeDepth ? GMIME_MULTIPART(object) : nullptr;
    if (!multipart) {
        m_entities[object] = Entry{GObjectPtr<GMimeObject>::Share(object), layout};
        return;
    }
    const char* boundary = detail::BoundaryParameter(object);
    const std::vector<DelimiterLine> delimiters =
        FindDelimiterLines(bytes, layout.bodyStart, layout.end, boundary ? boundary : "");
    std::vector<const DelimiterLine*> opening;
    const DelimiterLine* closing = nullptr;
    for (const DelimiterLine& d : delimiters) {
        if (d.closing)
            closing = &d;
        else
            opening.push_back(&d);
    }
    const int children = g_mime_multipart_get_count(multipart);
    if (const char* why = UnclearBoundaryForm(contentType))
        layout.damage = why;
    if (!boundary || !*boundary)
        layout.damage = unfoldedBoundary ? unfoldedBoundary : kNoBoundary;
    else if (std::string_view(boundary).find_first_of("\r\n") != std::string_view::npos)
        layout.damage = kBoundaryLineBreak;
    else if (opening.empty())
        layout.damage = kNoDelimiters;
    else if (static_cast<int>(opening.size()) != children)
        layout.damage = kDisagree;
    // The positions are mapped whenever the counts match, even when an earlier check already set
    // damage. A multipart with no children and no opening lines is mapped too, with its preamble
    // ending at the closing break or at `end`.
    if (static_cast<int>(opening.size()) == children) {
        layout.childrenMapped = true;
        layout.preambleEnd =
            opening.empty() ? (closing ? closing->breakStart : layout.end) : opening.front()->breakStart;
        layout.firstDelimiter = opening.empty() ? layout.preambleEnd : opening.front()->lineStart;
        layout.closingStart = closing ? closing->breakStart : layout.end;
        layout.hasClosing = closing != nullptr;
    }
    m_entities[object] = Entry{GObjectPtr<GMimeObject>::Share(object), layout};

    if (!layout.childrenMapped) {
        for (int i = 0; i < children; ++i)
            MarkUnknown(g_mime_multipart_get_part(multipart, i), object, kInsideDamaged, depth + 1);
        return;
    }
    bool agrees = true;
    for (size_t i = 0; i < opening.size(); ++i) {
        EntityLayout child;
        child.parent = object;
        child.breakStart = opening[i]->breakStart;
        child.delimiterStart = opening[i]->lineStart;
        child.start = opening[i]->lineEnd;
        // The last child runs up to the closing delimiter's break, or to the multipart's end when
        // there is no closing line.
        child.end = i + 1 < opening.size() ? opening[i + 1]->breakStart : layout.closingStart;
        if (child.end < child.start)
            child.end = child.start;
        GMimeObject* part = g_mime_multipart_get_part(multipart, static_cast<int>(i));
        ScanEntity(bytes, part, child, depth + 1, checkParser);
        // ScanEntity always inserts an entry for `part`. Only a child whose final reason is
        // exactly kBodyElsewhere counts; a child multipart whose own delimiter checks later
        // replaced that reason does not.
        agrees = agrees && m_entities[part].layout.damage != kBodyElsewhere;
    }
    // The parser split the parts elsewhere: nothing here is where it seems.
    if (!agrees) {
        layout.damage = kDisagree;
        layout.childrenMapped = false;
        // The multipart's stored entry is replaced, and MarkUnknown then overwrites every entry
        // the children's scans made, recursively.
        m_entities[object].layout = layout;
        for (int i = 0; i < children; ++i)
            MarkUnknown(g_mime_multipart_get_part(multipart, i), object, kInsideDamaged, depth + 1);
    }
}

}  // namespace Cdo
