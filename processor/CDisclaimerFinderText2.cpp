#include "processor/CDisclaimerFinderText2.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "base/UnitSearch.h"
#include "processor/WideText.h"

namespace {

// `text` with A-Z lower-cased and every run of white space made one blank,
// none at the ends.
std::u16string Normalized(std::u16string_view text)
{
    std::u16string result(text.size(), u' ');
    size_t length = 0;
    bool inSpace = false;
    for (const char16_t c : text) {
        if (WideText::IsSpace(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && length > 0)
            result[length++] = u' ';
        inSpace = false;
        result[length++] = Platform::FoldAsciiLower(c);
    }
    result.resize(length);
    return result;
}

// The last `keep` characters of the normalised form of `line`, carriage
// returns left out (they do not even part two words), into `result`, whose
// room is used again. Read from the line's end in one pass: a line's earlier
// characters are never looked at, and a line may be many megabytes.
void NormalizeTail(std::u16string_view line, size_t keep, std::u16string& result)
{
    // The normalised form is never longer than the line.
    const size_t room = std::min(line.size(), keep);
    result.resize(room);
    char16_t* const out = result.data();
    size_t at = room;  // filled from the back
    bool spaceAfter = false;
    for (size_t i = line.size(); i > 0 && at > 0; --i) {
        const char16_t c = line[i - 1];
        // Units from "!" to U+0084 are neither white space nor CR.
        if (c <= 0x20 || c >= 0x85) {
            if (c == u'\r')
                continue;
            if (WideText::IsSpace(c)) {
                spaceAfter = true;
                continue;
            }
        }
        if (spaceAfter) {
            spaceAfter = false;
            if (at < room) {
                out[--at] = u' ';
                if (at == 0)
                    break;
            }
        }
        out[--at] = Platform::FoldAsciiLower(c);
    }
    result.erase(0, at);
}

// Hands the last `keep` characters of each normalised non-empty line of
// `text` (LF ends a line, CR is left out) to `visit`, in `line`, whose room
// is used again; true as soon as `visit` returns true.
template <class Visit>
bool VisitLines(std::u16string_view text, std::u16string& line, Visit visit,
                size_t keep = std::u16string_view::npos)
{
    static constexpr char16_t kLineEnd[] = {u'\n'};
    for (size_t start = 0; start <= text.size();) {
        const size_t end = UnitSearch::FirstOf(text, start, kLineEnd);
        NormalizeTail(text.substr(start, end - start), keep, line);
        start = end + 1;
        if (!line.empty() && visit(line))
            return true;
    }
    return false;
}

}  // namespace

CStringW CDisclaimerFinderText2::Normalize(const CStringW& text)
{
    return CStringW(Normalized(text.str()));
}

std::vector<CStringW> CDisclaimerFinderText2::SplitLines(const CStringW& body)
{
    std::vector<CStringW> lines;
    std::u16string line;
    VisitLines(body.str(), line, [&lines](const std::u16string& normalised) {
        lines.emplace_back(normalised);
        return false;
    });
    return lines;
}

bool CDisclaimerFinderText2::Find(const CStringW& footer, const CStringW& body)
{
    m_footer = Normalize(footer).str();
    m_statesVisited = 0;
    const size_t length = m_footer.size();
    m_footerBorders.assign(length, 0);
    for (size_t i = 1, k = 0; i < length; ++i) {
        while (k > 0 && m_footer[i] != m_footer[k])
            k = m_footerBorders[k - 1];
        if (m_footer[i] == m_footer[k])
            ++k;
        m_footerBorders[i] = k;
    }

    // The offsets (past the footer's start) at which some way of cutting
    // has arrived before the current line, ascending. The lines of the body
    // are normalised one at a time, so it is not held twice, and only as far
    // as a piece of the footer can reach into them from their end.
    std::vector<size_t> reached, next;
    return VisitLines(
        body.str(), m_line,
        [&](const std::u16string& line) {
            if (m_footer.empty())
                return true;
            m_statesVisited += reached.size() + 1;
            if (MatchLines(line, reached, next))
                return true;
            reached.swap(next);
            return false;
        },
        std::max<size_t>(length, 1));
}

bool CDisclaimerFinderText2::MatchLines(const std::u16string& line, const std::vector<size_t>& from,
                                        std::vector<size_t>& to)
{
    const size_t length = m_footer.size();
    const size_t width = line.size();

    // From the footer's start: every prefix of the footer that ends the
    // line. The footer's automaton run over the line gives the longest; its
    // borders give the rest.
    m_fromStart.clear();
    size_t matched = 0;
    for (const char16_t c : line) {
        while (matched > 0 && (matched == length || m_footer[matched] != c))
            matched = m_footerBorders[matched - 1];
        if (matched < length && m_footer[matched] == c)
            ++matched;
    }
    for (size_t end = matched; end > 0; end = m_footerBorders[end - 1])
        m_fromStart.push_back(end);
    std::reverse(m_fromStart.begin(), m_fromStart.end());

    // From the offsets reached: a piece from offset o to end e fits when the
    // line ends with footer[o, e). For each e only the largest o below it
    // needs a look (the shorter piece is a suffix of the longer one), and the
    // longest common suffix of the line and footer[low, e) for every e in
    // the window comes from one Z-function over both texts reversed.
    m_fromOffsets.clear();
    if (!from.empty()) {
        const size_t low = from.front();
        const size_t high = std::min(length, from.back() + width);
        const size_t window = high - low;
        m_scratch.clear();
        m_scratch.reserve(width + 1 + window);
        for (size_t i = width; i > 0; --i)
            m_scratch.push_back(line[i - 1]);
        m_scratch.push_back(0x10000);  // no character: stops every match
        for (size_t i = high; i > low; --i)
            m_scratch.push_back(m_footer[i - 1]);
        const size_t size = m_scratch.size();
        m_match.assign(size, 0);
        for (size_t i = 1, left = 0, right = 0; i < size; ++i) {
            size_t z = i < right ? std::min(right - i, m_match[i - left]) : 0;
            while (i + z < size && m_scratch[z] == m_scratch[i + z])
                ++z;
            m_match[i] = z;
            if (i + z > right) {
                left = i;
                right = i + z;
            }
        }
        size_t below = 0;  // index in `from` of the largest offset below end
        for (size_t end = low + 1; end <= high; ++end) {
            while (below + 1 < from.size() && from[below + 1] < end)
                ++below;
            const size_t common = m_match[width + 1 + (high - end)];
            if (common >= end - from[below])
                m_fromOffsets.push_back(end);
        }
    }

    to.clear();
    std::merge(m_fromStart.begin(), m_fromStart.end(), m_fromOffsets.begin(), m_fromOffsets.end(),
               std::back_inserter(to));
    to.erase(std::unique(to.begin(), to.end()), to.end());
    if (!to.empty() && to.back() == length)
        return true;
    // The rest of the footer is trimmed: it has at most one leading blank.
    for (size_t& rest : to) {
        if (m_footer[rest] == u' ')
            ++rest;
    }
    return false;
}
