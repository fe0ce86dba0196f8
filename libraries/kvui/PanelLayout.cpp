/*
 * Computes where each panel and control goes when the dialog's client area changes size. A
 * CPanelsContainer passes the new size to each CPanel. The panel's Rule turns that size into a
 * panel rectangle, and CalcRect moves the panel window there. Each CPanelElement's Place then
 * turns that rectangle into a control rectangle, which Reposition applies. Panels and elements
 * record their rectangles and margins once, at construction, and derive every layout from those.
 */
#include "libraries/kvui/PanelLayout.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; values outside int (an absurd window size) saturate
// instead of overflowing.
int TruncateToInt(double value)
{
    // NaN is caught first because fmin(hi, NaN) returns hi, which would turn it into INT_MAX.
    // Other values are clamped, then truncated: 1e12 becomes INT_MAX and -3.7 becomes -3.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::trunc(std::fmax(lo, std::fmin(hi, value))));
}

// Measures a dialog-coordinate rectangle from the panel's top-left corner. A control at
// (30,40,130,60) in a panel at (10,20) becomes (20,20,120,40).
PanelRect RelativeTo(PanelRect rect, const PanelRect& panel)
{
    rect.Offset(-panel.left, -panel.top);
    return rect;
}

}  // namespace

// The control's rectangle is read before the pointer moves into m_control. This works because
// members initialise in declaration order and m_control is declared after the rectangles.
// m_rightMargin relies on the two rectangles initialised just before it.
CPanelElement::CPanelElement(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel)
    : m_controlRect(RelativeTo(control->GetRect(), panel.GetRect())),
      m_panelRect(panel.GetRect()),
      m_rightMargin(m_panelRect.right - m_controlRect.right),
      m_control(std::move(control))
{
}

CPanelElement::~CPanelElement() = default;

PanelRect CPanelElement::Reposition(const PanelRect& n)
{
    // Place has no side effects; the control window moves only here.
    const PanelRect q = Place(n);
    m_control->Move(q);
    return q;
}

std::unique_ptr<CPanelElement> CPanelElement::Create(std::unique_ptr<IPanelWindow> control,
                                                     const IPanelWindow& panel, int kind)
{
    switch (kind) {
    case kElementVHResizable:
        return std::make_unique<CPanelElementVHResizable>(std::move(control), panel);
    case kElementVResizable:
        return std::make_unique<CPanelElementVResizable>(std::move(control), panel);
    case kElementFixedMoveable:
        return std::make_unique<CPanelElementFixedMoveable>(std::move(control), panel);
    case kElementFixed:
        return std::make_unique<CPanelElementFixed>(std::move(control), panel);
    case kElementHCenter:
        return std::make_unique<CPanelElementHCenter>(std::move(control), panel);
    // Codes outside the enumeration, like kElementHResizable itself, reach this default and get
    // the horizontal rule.
    default:
        return std::make_unique<CPanelElementHResizable>(std::move(control), panel);
    }
}

// The width stretches with the panel. With the panel at left 0 and right 200 and the control's
// right at 180, the margin is 20. A new panel right of 300 then gives 280, before the shift by the
// new top-left. Left, top and bottom keep their recorded panel-relative values.
PanelRect CPanelElementHResizable::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    q.right = n.right - m_rightMargin;
    q.Offset(n.left, n.top);
    return q;
}

// m_bottomMargin is the gap between the control's bottom and the panel's bottom, both measured
// from the panel's top. A panel height of 100 and a control bottom of 90 give 10.
CPanelElementVHResizable::CPanelElementVHResizable(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel)
    : CPanelElement(std::move(control), panel), m_bottomMargin(m_panelRect.Height() - m_controlRect.bottom)
{
}

// The right edge scales with the panel width while the left edge stays put. Old width 200, control
// right 150 and new width 300 give ratio 1.5 and right 225. The bottom keeps its distance from the
// panel's bottom.
PanelRect CPanelElementVHResizable::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    // A panel that had no width gives no ratio: the control keeps its right edge.
    const double ratio =
        m_panelRect.Width() == 0 ? 1.0 : static_cast<double>(n.Width()) / static_cast<double>(m_panelRect.Width());
    q.right = TruncateToInt(static_cast<double>(m_controlRect.right) * ratio);
    q.bottom = n.Height() - m_bottomMargin;
    q.Offset(n.left, n.top);
    return q;
}

CPanelElementVResizable::CPanelElementVResizable(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel)
    : CPanelElement(std::move(control), panel), m_bottomMargin(m_panelRect.Height() - m_controlRect.bottom)
{
}

// Only the bottom edge follows the panel. With margin 10 and a new panel height of 150, the bottom
// lands at 140 before the shift.
PanelRect CPanelElementVResizable::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    q.bottom = n.Height() - m_bottomMargin;
    q.Offset(n.left, n.top);
    return q;
}

// The right margin is measured against the panel window's client width, inside any border, not
// against its full rectangle.
CPanelElementFixedMoveable::CPanelElementFixedMoveable(std::unique_ptr<IPanelWindow> control,
                                                       const IPanelWindow& panel)
    : CPanelElement(std::move(control), panel), m_clientRightMargin(panel.GetClientWidth() - m_controlRect.right)
{
}

// The control keeps its size and slides so its right edge stays m_clientRightMargin left of the
// new panel right. Because left and right are overwritten after the offset, only top and bottom
// come from that offset.
PanelRect CPanelElementFixedMoveable::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    q.Offset(n.left, n.top);
    q.right = n.right - m_clientRightMargin;
    q.left = q.right - m_controlRect.Width();
    return q;
}

// The control keeps its size and its panel-relative position, following only the panel's top-left
// corner.
PanelRect CPanelElementFixed::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    q.Offset(n.left, n.top);
    return q;
}

// The control keeps its width and moves by half the change in panel width. Old width 200, control
// left 50, width 100 and new width 301 give grown 101. The left edge becomes 50.5 + 50, truncated
// to 100, and the right edge 200.
PanelRect CPanelElementHCenter::Place(const PanelRect& n) const
{
    PanelRect q = m_controlRect;
    const int grown = n.Width() - m_panelRect.Width();
    q.left = TruncateToInt(static_cast<double>(grown) / 2.0 + static_cast<double>(m_controlRect.left));
    q.right = q.left + m_controlRect.Width();
    q.Offset(n.left, n.top);
    return q;
}

// m_panelRect is read before panelWindow moves into m_panelWindow, which is declared later. Rule
// measures every later size from these two snapshots.
CPanel::CPanel(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow)
    : m_panelRect(panelWindow->GetRect()), m_clientRect(clientRect), m_panelWindow(std::move(panelWindow))
{
}

CPanel::~CPanel() { DeleteElements(); }

// The element measures itself against the panel window's rectangle as it is at this call. The
// index stays the element's position until DeleteElements empties the list.
int CPanel::AddElement(std::unique_ptr<IPanelWindow> control, int kind)
{
    m_elements.push_back(CPanelElement::Create(std::move(control), *m_panelWindow, kind));
    return static_cast<int>(m_elements.size() - 1);
}

void CPanel::DeleteElements() { m_elements.clear(); }

PanelRect CPanel::CalcRect(int cx, int cy)
{
    const PanelRect r = Rule(cx, cy);
    m_panelWindow->Move(r);
    return r;
}

// The panel moves first and its new rectangle is handed to each element, so controls are placed
// against where the panel now is. Null entries are skipped.
void CPanel::Resize(int cx, int cy)
{
    const PanelRect n = CalcRect(cx, cy);
    for (const auto& element : m_elements)
        if (element)
            element->Reposition(n);
}

// m_topDistance is the distance of the panel's top from the client bottom. Client height 400 and
// panel top 350 give 50.
CPanelMoveableHSizeable::CPanelMoveableHSizeable(const PanelRect& clientRect,
                                                 std::unique_ptr<IPanelWindow> panelWindow)
    : CPanel(clientRect, std::move(panelWindow)),
      m_topDistance(m_clientRect.Height() - m_panelRect.top),
      m_rightMargin(m_clientRect.Width() - m_panelRect.right)
{
}

// With a distance of 50 and a new height cy of 500, the top becomes 450 and the bottom 450 plus
// the recorded height. The left edge is unchanged.
PanelRect CPanelMoveableHSizeable::Rule(int cx, int cy) const
{
    PanelRect r = m_panelRect;
    r.right = cx - m_rightMargin;
    r.top = cy - m_topDistance;
    r.bottom = r.top + m_panelRect.Height();
    return r;
}

CPanelAnchoredHSizeable::CPanelAnchoredHSizeable(const PanelRect& clientRect,
                                                 std::unique_ptr<IPanelWindow> panelWindow)
    : CPanel(clientRect, std::move(panelWindow)), m_rightMargin(m_clientRect.Width() - m_panelRect.right)
{
}

// The height is ignored, so top and bottom stay as recorded.
PanelRect CPanelAnchoredHSizeable::Rule(int cx, int /*cy*/) const
{
    PanelRect r = m_panelRect;
    r.right = cx - m_rightMargin;
    return r;
}

CPanelAnchoredVHSizeable::CPanelAnchoredVHSizeable(const PanelRect& clientRect,
                                                   std::unique_ptr<IPanelWindow> panelWindow)
    : CPanel(clientRect, std::move(panelWindow)),
      m_bottomMargin(m_clientRect.Height() - m_panelRect.bottom),
      m_rightMargin(m_clientRect.Width() - m_panelRect.right)
{
}

PanelRect CPanelAnchoredVHSizeable::Rule(int cx, int cy) const
{
    PanelRect r = m_panelRect;
    r.right = cx - m_rightMargin;
    r.bottom = cy - m_bottomMargin;
    return r;
}

CPanelVShared::CPanelVShared(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow, int topPercent,
                             int bottomPercent)
    : CPanel(clientRect, std::move(panelWindow)),
      m_rightMargin(m_clientRect.Width() - m_panelRect.right),
      m_topPercent(topPercent),
      m_bottomPercent(bottomPercent)
{
}

// Growth is measured from the recorded client height, not from the last call. Each share uses
// integer division, which truncates toward zero: growth 101 at 50 percent moves an edge by 50, and
// growth -101 by -50.
PanelRect CPanelVShared::Rule(int cx, int cy) const
{
    const int growth = cy - m_clientRect.Height();
    PanelRect r = m_panelRect;
    r.right = cx - m_rightMargin;
    r.top += growth * m_topPercent / 100;
    r.bottom += growth * m_bottomPercent / 100;
    return r;
}

CPanelsContainer::~CPanelsContainer() { DeleteAll(); }

// The container keeps ownership. The returned pointer stays valid until DeleteAll or the
// container's destruction.
CPanel* CPanelsContainer::Add(std::unique_ptr<CPanel> panel)
{
    m_panels.push_back(std::move(panel));
    return m_panels.back().get();
}

void CPanelsContainer::DeleteAll() { m_panels.clear(); }

// Panels are resized in the order they were added; null entries are skipped.
void CPanelsContainer::Resize(int cx, int cy)
{
    for (const auto& panel : m_panels)
        if (panel)
            panel->Resize(cx, cy);
}
