#include "platform/cdo/MimeLayout.h"

#include <string>
#include <vector>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

// One past the line that starts at `pos` (its LF included), at most `end`.
size_t LineEnd(std::string_view bytes, size_t pos, size_t end)
{
    const size_t lf = bytes.find('\n', pos);
    return lf == std::string_view::npos || lf >= end ? end : lf + 1;
}

// The line without its line break.
std::string_view LineText(std::string_view bytes, size_t pos, size_t next)
{
    std::string_view line = bytes.substr(pos, next - pos);
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool IsLinearWhiteSpace(std::string_view text)
{
    for (char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

struct Delimiter {
    size_t breakStart;
    size_t lineStart;
    size_t lineEnd;  // one past its line break
    bool closing;
};

}  // namespace

void MimeLayout::Scan(std::string_view bytes, GMimeObject* root)
{
    m_entities.clear();
    if (!root)
        return;
    EntityLayout layout;
    layout.start = 0;
    layout.end = bytes.size();
    ScanEntity(bytes, root, layout, 0);
}

const EntityLayout* MimeLayout::Find(GMimeObject* object) const
{
    const auto found = m_entities.find(object);
    return found == m_entities.end() ? nullptr : &found->second.layout;
}

void MimeLayout::ScanEntity(std::string_view bytes, GMimeObject* object, EntityLayout layout, int depth)
{
    // The header block ends at the first empty line.
    layout.bodyStart = layout.end;
    for (size_t pos = layout.start; pos < layout.end;) {
        const size_t next = LineEnd(bytes, pos, layout.end);
        if (LineText(bytes, pos, next).empty() && next > pos && bytes[next - 1] == '\n') {
            layout.bodyStart = next;
            layout.hasEmptyLine = true;
            break;
        }
        pos = next;
    }

    std::vector<Delimiter> delimiters;
    GMimeMultipart* multipart = GMIME_IS_MULTIPART(object) && depth < kMaxMimeDepth ? GMIME_MULTIPART(object) : nullptr;
    const char* boundary = multipart ? detail::BoundaryParameter(object) : nullptr;
    if (boundary && *boundary) {
        const std::string marker = std::string("--") + boundary;
        for (size_t pos = layout.bodyStart; pos < layout.end;) {
            const size_t next = LineEnd(bytes, pos, layout.end);
            const std::string_view line = LineText(bytes, pos, next);
            if (line.substr(0, marker.size()) == marker) {
                const std::string_view rest = line.substr(marker.size());
                const bool closing = rest.substr(0, 2) == "--";
                if (closing || IsLinearWhiteSpace(rest)) {
                    // The line break in front belongs to the delimiter, but
                    // never reaches back into the previous delimiter line.
                    size_t breakStart = pos;
                    const size_t floor = delimiters.empty() ? layout.bodyStart : delimiters.back().lineEnd;
                    if (breakStart > floor && bytes[breakStart - 1] == '\n')
                        --breakStart;
                    if (breakStart > floor && bytes[breakStart - 1] == '\r')
                        --breakStart;
                    delimiters.push_back(Delimiter{breakStart, pos, next, closing});
                    if (closing)
                        break;
                }
            }
            pos = next;
        }
    }

    std::vector<Delimiter> opening;
    const Delimiter* closing = nullptr;
    for (const Delimiter& d : delimiters) {
        if (d.closing)
            closing = &d;
        else
            opening.push_back(d);
    }
    if (multipart && static_cast<int>(opening.size()) == g_mime_multipart_get_count(multipart)) {
        layout.childrenMapped = true;
        layout.preambleEnd
            = opening.empty() ? (closing ? closing->breakStart : layout.end) : opening.front().breakStart;
        layout.closingStart = closing ? closing->breakStart : layout.end;
    }
    m_entities[object] = Entry{GObjectPtr<GMimeObject>::Share(object), layout};

    if (!layout.childrenMapped)
        return;
    for (size_t i = 0; i < opening.size(); ++i) {
        EntityLayout child;
        child.parent = object;
        child.breakStart = opening[i].breakStart;
        child.delimiterStart = opening[i].lineStart;
        child.start = opening[i].lineEnd;
        child.end = i + 1 < opening.size() ? opening[i + 1].breakStart : layout.closingStart;
        if (child.end < child.start)
            child.end = child.start;
        ScanEntity(bytes, g_mime_multipart_get_part(multipart, static_cast<int>(i)), child, depth + 1);
    }
}

}  // namespace Cdo
