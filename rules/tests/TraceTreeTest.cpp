/*
 * Checks CRuleSelectionTrackItem, a list of text lines that copies by value, and trees of
 * CRuleSelectionTrackItemNode. RenderTrace flattens such a tree depth-first, indenting each line
 * with one tab per depth level.
 */
#include <gtest/gtest.h>

#include "rules/CRuleSelectionTrackItemNode.h"

namespace {

using NodePtr = CRefCountPtr<CRuleSelectionTrackItemNode>;

NodePtr Node(const char* line) { return NodePtr(new CRuleSelectionTrackItemNode(CStringA(line))); }

TEST(TraceTree, ItemCopiesAreIndependent)
{
    CRuleSelectionTrackItem first("one");
    CRuleSelectionTrackItem copy = first;
    copy.AddLine("two");
    EXPECT_EQ(first.GetLines().size(), 1u);
    EXPECT_EQ(copy.GetLines().size(), 2u);

    // The node keeps a copy of the item it was made from.
    NodePtr node(new CRuleSelectionTrackItemNode(first));
    first.AddLine("later");
    EXPECT_EQ(node->GetItem().GetLines().size(), 1u);
}

TEST(TraceTree, EmptyLineIsKeptButNotRendered)
{
    NodePtr root = Node("");
    ASSERT_EQ(root->GetItem().GetLines().size(), 1u);
    EXPECT_TRUE(root->GetItem().GetLines()[0].IsEmpty());
    // The empty line is stored but produces no output line.
    EXPECT_TRUE(RenderTrace(root).empty());
}

TEST(TraceTree, RendersOneTabPerDepthInChildOrder)
{
    NodePtr root = Node("root");
    NodePtr a = Node("a");
    NodePtr b = Node("b");
    CRuleSelectionTrackItem item("b1");
    item.AddLine("b2");
    NodePtr b1(new CRuleSelectionTrackItemNode(item));
    root->AddChild(a);
    root->AddChild(b);
    b->AddChild(b1);

    const std::vector<CStringA> lines = RenderTrace(root);
    // Children render in the order they were added. Every line of one item, such as b1 and b2,
    // gets the same depth.
    const std::vector<CStringA> expected = {"root", "\ta", "\tb", "\t\tb1", "\t\tb2"};
    EXPECT_EQ(lines, expected);
    // A null root renders as nothing.
    EXPECT_TRUE(RenderTrace(nullptr).empty());
}

}  // namespace
