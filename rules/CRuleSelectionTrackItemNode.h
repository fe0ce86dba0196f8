// One node of the rule-selection trace tree, and its text rendering.
#pragma once

#include <vector>

#include "rules/CRuleSelectionTrackItem.h"
#include "rules/CTreeNodeT.h"

class CRuleSelectionTrackItemNode : public CTreeNodeT<CRuleSelectionTrackItemNode, CRuleSelectionTrackItem> {
public:
    explicit CRuleSelectionTrackItemNode(const CStringA& line)
        : CTreeNodeT(CRuleSelectionTrackItem(line))
    {
    }
    explicit CRuleSelectionTrackItemNode(const CRuleSelectionTrackItem& item) : CTreeNodeT(item) {}
    ~CRuleSelectionTrackItemNode() override = default;
};

// The tree as log lines: every non-empty line of a node, preceded by one tab
// per depth below `root` (the root's own lines without a tab), children
// after their parent. A null root gives no lines.
std::vector<CStringA> RenderTrace(const CRefCountPtr<CRuleSelectionTrackItemNode>& root);
