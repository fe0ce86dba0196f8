// Whether a plain-text footer is already in a plain-text body.
//
// Case and white space do not count, the body may have re-wrapped the footer,
// and each body line may carry other text (quote marks) in front of its piece:
// the footer, normalised into one line, is present when it can be cut into
// pieces that are, in order, the ends of consecutive non-empty body lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/CStringT.h"

class CDisclaimerFinderText2 {
public:
    CDisclaimerFinderText2() = default;
    virtual ~CDisclaimerFinderText2() = default;

    bool Find(const CStringW& footer, const CStringW& body);

    // A-Z lower-cased, trimmed, every run of white space made one blank.
    static CStringW Normalize(const CStringW& text);
    // The normalised non-empty lines; LF ends a line, CR is dropped.
    static std::vector<CStringW> SplitLines(const CStringW& body);

    // The (line, footer offset) states the last Find went through. Each is
    // taken once at most, so a body of many lines of one repeated character
    // cannot make the search branch without end: the work stays within the
    // lines times the footer's length.
    size_t GetStatesVisited() const { return m_statesVisited; }

private:
    // One line of the search, for every state at once: from the footer
    // offsets reached before `line` (and from the footer's start, as
    // the footer may begin on any line), the offsets reached after cutting a
    // piece off the line's end. True when a piece completes the footer.
    bool MatchLines(const std::u16string& line, const std::vector<size_t>& from, std::vector<size_t>& to);

    std::u16string m_line;  // the body line being searched, normalised
    std::u16string m_footer;
    std::vector<size_t> m_footerBorders;  // prefix function of the footer
    std::vector<uint32_t> m_scratch;      // the line and a part of the footer, reversed
    std::vector<size_t> m_match;          // common suffix lengths over m_scratch
    std::vector<size_t> m_fromStart;
    std::vector<size_t> m_fromOffsets;
    size_t m_statesVisited = 0;
};
