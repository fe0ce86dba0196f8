// The text lines of one node of the rule-selection trace.
#pragma once

#include <vector>

#include "platform/win32/CStringT.h"

// Holds the text lines of one trace node in the order they were added. The one-line constructor
// and AddLine both append. GetLines returns a copy, so changing the returned list leaves the item
// as it was.
class CRuleSelectionTrackItem {
public:
    using Lines = std::vector<CStringA>;

    CRuleSelectionTrackItem() = default;
    explicit CRuleSelectionTrackItem(const CStringA& line) { m_lines.push_back(line); }
    CRuleSelectionTrackItem(const CRuleSelectionTrackItem&) = default;
    CRuleSelectionTrackItem& operator=(const CRuleSelectionTrackItem&) = default;
    virtual ~CRuleSelectionTrackItem() = default;

    void AddLine(const CStringA& line) { m_lines.push_back(line); }
    Lines GetLines() const { return m_lines; }

private:
    Lines m_lines;
};
