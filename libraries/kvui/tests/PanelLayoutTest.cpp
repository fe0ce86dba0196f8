// The layout engine as pure geometry: fake windows that record where the
// engine moves them.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "libraries/kvui/PanelLayout.h"

namespace {

// The state outlives the fake window, so a test can still read the moves and the deletion after
// the panel has taken ownership of the window, or after it has been destroyed.
struct WindowState {
    PanelRect rect;
    int clientWidth = 0;
    int moves = 0;
    bool destroyed = false;
};

class FakeWindow : public IPanelWindow {
public:
    explicit FakeWindow(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}
    ~FakeWindow() override
    {
        // Deletion is counted on the shared state, so a second delete of the same window fails the
        // test.
        EXPECT_FALSE(m_state->destroyed) << "a window was deleted twice";
        m_state->destroyed = true;
    }
    PanelRect GetRect() const override { return m_state->rect; }
    int GetClientWidth() const override { return m_state->clientWidth; }
    void Move(const PanelRect& rect) override
    {
        m_state->rect = rect;
        ++m_state->moves;
    }

private:
    std::shared_ptr<WindowState> m_state;
};

// A negative clientWidth means no border: the client width equals the window width.
// FixedMoveableMeasuresFromThePanelsClientArea passes 196 for a 200-wide window.
std::shared_ptr<WindowState> State(PanelRect rect, int clientWidth = -1)
{
    auto state = std::make_shared<WindowState>();
    state->rect = rect;
    state->clientWidth = clientWidth < 0 ? rect.Width() : clientWidth;
    return state;
}

std::unique_ptr<IPanelWindow> Window(const std::shared_ptr<WindowState>& state)
{
    return std::make_unique<FakeWindow>(state);
}

enum class Panel { MoveableH, AnchoredH, AnchoredVH };

// Every panel is built for kClient, the dialog size at construction. The margins and ratios are
// measured against it.
std::unique_ptr<CPanel> MakePanel(Panel kind, PanelRect client, const std::shared_ptr<WindowState>& frame)
{
    switch (kind) {
    case Panel::MoveableH:
        return std::make_unique<CPanelMoveableHSizeable>(client, Window(frame));
    case Panel::AnchoredH:
        return std::make_unique<CPanelAnchoredHSizeable>(client, Window(frame));
    default:
        return std::make_unique<CPanelAnchoredVHSizeable>(client, Window(frame));
    }
}

// The panels are built for this size, so resizing back to 300 x 200 must restore every rect.
constexpr PanelRect kClient{0, 0, 300, 200};

}  // namespace

TEST(PanelLayoutTest, PanelsFollowTheDialogByTheirRule)
{
    struct Case {
        const char* what;
        Panel kind;
        PanelRect frame;
        int cx, cy;
        PanelRect expected;
    };
    // Traced for the first case: the frame (10, 20, 290, 150) is 10 from the right and 50 from the
    // bottom of 300 x 200. At 400 x 260 these margins give right 390 and bottom 210. The moveable
    // panel keeps its top 40 and its bottom 10 above the dialog bottom: 320 gives 280 and 310.
    const Case cases[] = {
        {"anchored both ways keeps right and bottom margins", Panel::AnchoredVH, {10, 20, 290, 150}, 400, 260,
         {10, 20, 390, 210}},
        {"anchored horizontally keeps its height", Panel::AnchoredH, {10, 20, 290, 40}, 400, 260, {10, 20, 390, 40}},
        {"moveable keeps its height 40 above the bottom", Panel::MoveableH, {10, 160, 290, 190}, 500, 320,
         {10, 280, 490, 310}},
        {"moveable at a smaller size", Panel::MoveableH, {10, 160, 290, 190}, 200, 100, {10, 60, 190, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = State(c.frame);
        CPanelsContainer panels;
        panels.Add(MakePanel(c.kind, kClient, frame));
        panels.Resize(c.cx, c.cy);
        EXPECT_EQ(frame->rect, c.expected);
        panels.Resize(kClient.right, kClient.bottom);
        EXPECT_EQ(frame->rect, c.frame) << "back at the construction size";
    }
}

TEST(PanelLayoutTest, ElementsFollowTheirPanelByKind)
{
    // The panel's frame is (20, 10, 220, 110) in a 300 x 200 dialog, anchored
    // both ways; controls are given in dialog coordinates.
    const PanelRect frameRect{20, 10, 220, 110};
    struct Case {
        const char* what;
        int kind;
        PanelRect control;
        int cx, cy;
        PanelRect expected;
    };
    // The panel is 200 wide at 300; its right edge keeps 80 to the dialog's right. At 400 the
    // panel ends at 320. A horizontally resizable control 20 inside it (right 200) ends at 300.
    // For both ways at 500 the panel is 400 wide, twice its width, so the panel-relative right 101
    // becomes 202, which is 222 in dialog coordinates.
    const Case cases[] = {
        {"horizontally resizable keeps its right margin", kElementHResizable, {30, 20, 200, 40}, 400, 260,
         {30, 20, 300, 40}},
        {"an unknown kind 6 is horizontally resizable", 6, {30, 20, 200, 40}, 400, 260, {30, 20, 300, 40}},
        {"an unknown kind -1 is horizontally resizable", -1, {30, 20, 200, 40}, 400, 260, {30, 20, 300, 40}},
        {"both ways: width doubled, right 101 becomes 202", kElementVHResizable, {20, 10, 121, 60}, 500, 200,
         {20, 10, 222, 60}},
        {"both ways: width 1.5 times, 151.5 truncated to 151", kElementVHResizable, {20, 10, 121, 60}, 400, 200,
         {20, 10, 171, 60}},
        {"both ways: bottom keeps its margin", kElementVHResizable, {20, 10, 121, 60}, 300, 260, {20, 10, 121, 120}},
        {"vertically resizable", kElementVResizable, {30, 20, 200, 100}, 400, 260, {30, 20, 200, 160}},
        {"fixed and moveable keeps its distance from the right", kElementFixedMoveable, {150, 20, 210, 40}, 400, 260,
         {250, 20, 310, 40}},
        {"fixed stays", kElementFixed, {30, 20, 100, 40}, 400, 260, {30, 20, 100, 40}},
        {"centred: panel 7 wider, left 10 becomes 13 (13.5)", kElementHCenter, {30, 20, 80, 40}, 307, 200,
         {33, 20, 83, 40}},
        {"centred: panel 7 narrower, left 10 becomes 6 (6.5)", kElementHCenter, {30, 20, 80, 40}, 293, 200,
         {26, 20, 76, 40}},
    };
    // A fresh frame and control are made for each case, so no case starts from a rect moved by the
    // one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = State(frameRect);
        auto control = State(c.control);
        CPanelsContainer panels;
        CPanel* panel = panels.Add(MakePanel(Panel::AnchoredVH, kClient, frame));
        // AddElement returns the new element's index, which is 0 for the first.
        ASSERT_EQ(panel->AddElement(Window(control), c.kind), 0);
        panels.Resize(c.cx, c.cy);
        EXPECT_EQ(control->rect, c.expected);
        panels.Resize(kClient.right, kClient.bottom);
        EXPECT_EQ(control->rect, c.control) << "back at the construction size";
    }
}

TEST(PanelLayoutTest, FixedMoveableMeasuresFromThePanelsClientArea)
{
    // A framed panel: window 200 wide, client area 196 wide (2-pixel border).
    auto frame = State({20, 10, 220, 110}, 196);
    auto control = State({150, 20, 210, 40});  // panel-relative right 190
    CPanelsContainer panels;
    CPanel* panel = panels.Add(MakePanel(Panel::AnchoredVH, kClient, frame));
    panel->AddElement(Window(control), kElementFixedMoveable);
    // Resizing to the construction size still moves the control, because its margin is taken from
    // the 196-wide client area while its place is set from the window's right edge 220.
    panels.Resize(kClient.right, kClient.bottom);
    // Client right margin 6: right = 220 - 6 = 214, the width kept.
    EXPECT_EQ(control->rect, (PanelRect{154, 20, 214, 40}));
}

TEST(PanelLayoutTest, PanelsWithoutWidthAndAbsurdSizes)
{
    struct Case {
        const char* what;
        PanelRect frame;
        PanelRect control;
        int cx;
        PanelRect expected;
    };
    // With a frame 1 wide and a dialog 2000000000 wide, the panel is almost 2000000000 wide, and
    // scaling the right edge 100000 by that ratio does not fit an int. The result is clamped to
    // the largest int.
    const Case cases[] = {
        // A frame without width gives no ratio: the control keeps its right edge.
        {"a frame without width", {20, 10, 20, 110}, {20, 20, 20, 40}, 500, {20, 20, 20, 40}},
        {"a ratio beyond int saturates", {0, 0, 1, 100}, {0, 0, 100000, 50}, 2000000000,
         {0, 0, std::numeric_limits<int>::max(), 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = State(c.frame);
        auto control = State(c.control);
        CPanelsContainer panels;
        CPanel* panel = panels.Add(MakePanel(Panel::AnchoredVH, kClient, frame));
        panel->AddElement(Window(control), kElementVHResizable);
        panels.Resize(c.cx, kClient.bottom);
        EXPECT_EQ(control->rect, c.expected);
    }
}

TEST(PanelLayoutTest, ElementIndicesOwnershipAndDeletion)
{
    auto frame = State({0, 0, 100, 100});
    std::vector<std::shared_ptr<WindowState>> controls;
    {
        CPanelsContainer panels;
        CPanel* panel = panels.Add(MakePanel(Panel::AnchoredVH, kClient, frame));
        for (int i = 0; i < 3; ++i) {
            controls.push_back(State({0, 0, 10, 10}));
            // Kinds 0, 1 and 2 are used only to fill three slots. AddElement returns them as
            // indices 0, 1 and 2 in the order of the calls.
            EXPECT_EQ(panel->AddElement(Window(controls.back()), i), i);
        }
        // This panel is never put in the container. Deleting the elements of a panel that has none
        // leaves it at a count of 0.
        auto empty = MakePanel(Panel::AnchoredH, kClient, State({0, 0, 10, 10}));
        empty->DeleteElements();
        EXPECT_EQ(empty->GetCount(), 0u);

        panels.Resize(200, 150);
        for (const auto& control : controls)
            EXPECT_EQ(control->moves, 1) << "each control moves once per resize";
        EXPECT_EQ(frame->moves, 1);

        // DeleteAll destroys every panel together with its frame window and its elements. The fake
        // windows' destructors mark their shared states.
        panels.DeleteAll();
        EXPECT_EQ(panels.GetCount(), 0u);
        for (const auto& control : controls)
            EXPECT_TRUE(control->destroyed);
        EXPECT_TRUE(frame->destroyed);
        panels.Resize(300, 300);  // nothing left to move
    }
    // Neither the last resize nor the container's destruction touched the windows that were
    // already deleted, and no window was deleted a second time.
    EXPECT_EQ(controls[0]->moves, 1);
}
