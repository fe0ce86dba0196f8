#include "platform/cdo/fuzz/MimeFuzzEntry.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/cdo/MimeDocument.h"

namespace Cdo {
namespace {

// The lines of bytes[from, to), without their line breaks, with where each starts.
std::vector<std::pair<size_t, std::string_view>> Lines(std::string_view bytes, size_t from, size_t to)
{
    std::vector<std::pair<size_t, std::string_view>> lines;
    for (size_t start = from; start < to;) {
        const size_t lf = bytes.find('\n', start);
        const size_t end = lf == std::string_view::npos || lf >= to ? to : lf + 1;
        std::string_view line = bytes.substr(start, end - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        lines.emplace_back(start, line);
        start = end;
    }
    return lines;
}

// The lines of a header block other than those of content fields (which may
// change, and move down when a multipart is made around the content), with
// how often each occurs.
std::map<std::string_view, int> KeptHeaderLines(std::string_view bytes, size_t end)
{
    std::map<std::string_view, int> lines;
    bool contentField = false;
    for (const auto& [start, line] : Lines(bytes, 0, end)) {
        if (line.empty() || (line[0] != ' ' && line[0] != '\t')) {
            std::string name(line.substr(0, 13));
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c | 0x20); });
            contentField = name.rfind("content-", 0) == 0 || name.rfind("mime-version:", 0) == 0;
        }
        if (!contentField)
            ++lines[line];
    }
    return lines;
}

// Every byte of `input` outside `changed` (ranges of whole parts) is in
// `output`: the lines of the top header block in any order, the other lines
// in their order (new parts may come between them).
bool KeepsTheRest(std::string_view input, std::string_view output, size_t topBodyStart,
                  const std::vector<std::pair<size_t, size_t>>& changed)
{
    const size_t outputBodyStart = FindBodyStart(output, 0, output.size());
    const std::map<std::string_view, int> before = KeptHeaderLines(input, topBodyStart);
    const std::map<std::string_view, int> after = KeptHeaderLines(output, outputBodyStart);
    for (const auto& [line, count] : before) {
        const auto found = after.find(line);
        if (found == after.end() || found->second < count)
            return false;
    }
    const auto written = Lines(output, 0, output.size());
    size_t next = 0;
    for (const auto& [start, line] : Lines(input, topBodyStart, input.size())) {
        const bool inChanged = std::any_of(changed.begin(), changed.end(), [start = start](const auto& range) {
            return start >= range.first && start < range.second;
        });
        if (inChanged)
            continue;
        while (next < written.size() && written[next].second != line)
            ++next;
        if (next == written.size())
            return false;
        ++next;
    }
    return true;
}

}  // namespace

bool MimeDocumentSurvives(std::string_view bytes)
{
    MimeDocument document;
    document.Load(std::string(bytes));
    if (document.Serialize() != bytes)
        return false;

    // Where the parts lie, by the delimiter lines, before anything changes.
    MimeLayout layout;
    layout.Scan(bytes, document.Root(), false);
    std::vector<std::pair<size_t, size_t>> changed;
    for (GMimeObject* body : {document.TextBodyPart(), document.HtmlBodyPart()})
        if (const EntityLayout* place = body ? layout.Find(body) : nullptr)
            changed.emplace_back(place->start, place->end);
    const EntityLayout* top = document.Root() ? layout.Find(document.Root()) : nullptr;
    const size_t topBodyStart = top ? top->bodyStart : 0;

    document.SetTextBody(document.GetTextBody() + u"\r\n-- \r\nfooter \u00E9");
    document.SetHtmlBody(document.GetHtmlBody() + u"<p>footer \u00E9</p>");
    document.AddRelatedPart("GIF89a", "image/gif", "logo@kv", RelatedReference::ContentId);
    // Input too damaged to change is left as it was; what is written must
    // hold the new bodies and everything else it held.
    std::string written;
    if (!document.SerializeChecked(written))
        return written == bytes;
    if (!KeepsTheRest(bytes, written, topBodyStart, changed))
        return false;
    MimeDocument again;
    again.Load(written);
    return again.TextBodyPart() != nullptr && again.HtmlBodyPart() != nullptr;
}

}  // namespace Cdo
