/*
 * Turns a trace tree into indented log lines, walking it depth first, so each parent's lines come
 * before the lines of its children.
 */
#include "rules/CRuleSelectionTrackItemNode.h"

namespace {

void RenderNode(const CRuleSelectionTrackItemNode& node, int depth, std::vector<CStringA>& out)
{
    // One tab per level below the root: the root gets none, its children one, and their children
    // two.
    const CStringA indent('\t', depth);
    for (const CStringA& line : node.GetItem().GetLines()) {
        if (!line.IsEmpty())
            out.push_back(indent + line);
    }
    for (const auto& child : node.GetChildren()) {
        // A null child is skipped, and the walk goes on with its siblings.
        if (child)
            RenderNode(*child, depth + 1, out);
    }
}

}  // namespace

std::vector<CStringA> RenderTrace(const CRefCountPtr<CRuleSelectionTrackItemNode>& root)
{
    std::vector<CStringA> lines;
    if (root)
        RenderNode(*root, 0, lines);
    return lines;
}
