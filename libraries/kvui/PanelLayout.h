// The panel layout engine of the resizable dialogs. A dialog divides its
// area into panels; each panel follows the dialog's client size by a fixed
// rule and moves its controls (elements) by one of six rules. The layout is
// a pure function of the rectangles recorded when panels and elements were
// made and of the new client size, so repeated resizing never drifts.
//
// The engine knows windows only through IPanelWindow; QtPanelWindow.h binds
// it to widgets, tests bind it to plain rectangles.
#pragma once

#include <memory>
#include <vector>

// (left, top, right, bottom) in dialog client coordinates; right and bottom
// are exclusive, so width = right - left.
struct PanelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// A window the engine reads and moves: a panel frame or a control.
class IPanelWindow {
public:
    virtual ~IPanelWindow() = default;
    // The window rectangle in dialog client coordinates.
    virtual PanelRect GetRect() const = 0;
    // The width of the window's client area (inside any border).
    virtual int GetClientWidth() const = 0;
    virtual void Move(const PanelRect& rect) = 0;
};

// Element kind codes; any other code makes a horizontally resizable element.
enum PanelElementKind {
    kElementHResizable = 0,
    kElementVHResizable = 1,
    kElementVResizable = 2,
    kElementFixedMoveable = 3,
    kElementFixed = 4,
    kElementHCenter = 5,
};

// One control inside a panel and the rule by which it follows the panel.
class CPanelElement {
public:
    CPanelElement(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel);
    virtual ~CPanelElement();
    CPanelElement(const CPanelElement&) = delete;
    CPanelElement& operator=(const CPanelElement&) = delete;

    // Moves the control for the panel's new rectangle `n` and returns where
    // it went.
    PanelRect Reposition(const PanelRect& n);

    static std::unique_ptr<CPanelElement> Create(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel,
                                                 int kind);

protected:
    // The new control rectangle for the panel rectangle `n`.
    virtual PanelRect Place(const PanelRect& n) const = 0;

    PanelRect m_controlRect;  // relative to the panel's top-left corner
    PanelRect m_panelRect;    // the panel at construction, dialog coordinates
    int m_rightMargin;        // panel right (dialog) - control right (panel-relative)

private:
    std::unique_ptr<IPanelWindow> m_control;
};

class CPanelElementHResizable : public CPanelElement {
public:
    using CPanelElement::CPanelElement;

protected:
    PanelRect Place(const PanelRect& n) const override;
};

class CPanelElementVHResizable : public CPanelElement {
public:
    CPanelElementVHResizable(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel);

protected:
    PanelRect Place(const PanelRect& n) const override;

private:
    int m_bottomMargin;
};

class CPanelElementVResizable : public CPanelElement {
public:
    CPanelElementVResizable(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel);

protected:
    PanelRect Place(const PanelRect& n) const override;

private:
    int m_bottomMargin;
};

class CPanelElementFixedMoveable : public CPanelElement {
public:
    CPanelElementFixedMoveable(std::unique_ptr<IPanelWindow> control, const IPanelWindow& panel);

protected:
    PanelRect Place(const PanelRect& n) const override;

private:
    int m_clientRightMargin;
};

class CPanelElementFixed : public CPanelElement {
public:
    using CPanelElement::CPanelElement;

protected:
    PanelRect Place(const PanelRect& n) const override;
};

class CPanelElementHCenter : public CPanelElement {
public:
    using CPanelElement::CPanelElement;

protected:
    PanelRect Place(const PanelRect& n) const override;
};

// A panel: a frame window whose rectangle follows the dialog, and the
// elements inside it, which it owns.
class CPanel {
public:
    // `clientRect` is the dialog's client rectangle now (left and top 0).
    CPanel(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow);
    virtual ~CPanel();
    CPanel(const CPanel&) = delete;
    CPanel& operator=(const CPanel&) = delete;

    // Adds an element of `kind` for the control; returns its index (0, 1, ...).
    int AddElement(std::unique_ptr<IPanelWindow> control, int kind);
    void DeleteElements();
    size_t GetCount() const { return m_elements.size(); }

    // Moves the panel window for the new client size, then every element.
    void Resize(int cx, int cy);

    // The panel's new rectangle for the client size; moves the panel window.
    PanelRect CalcRect(int cx, int cy);

protected:
    virtual PanelRect Rule(int cx, int cy) const = 0;

    PanelRect m_panelRect;   // the panel window at construction
    PanelRect m_clientRect;  // the dialog's client rectangle at construction

private:
    std::unique_ptr<IPanelWindow> m_panelWindow;
    std::vector<std::unique_ptr<CPanelElement>> m_elements;
};

// Keeps its height and its distance from the dialog's bottom edge; the
// right edge keeps its distance from the dialog's right edge.
class CPanelMoveableHSizeable : public CPanel {
public:
    CPanelMoveableHSizeable(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow);

protected:
    PanelRect Rule(int cx, int cy) const override;

private:
    int m_topDistance;
    int m_rightMargin;
};

// Stays in place; the right edge keeps its distance from the dialog's right edge.
class CPanelAnchoredHSizeable : public CPanel {
public:
    CPanelAnchoredHSizeable(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow);

protected:
    PanelRect Rule(int cx, int cy) const override;

private:
    int m_rightMargin;
};

// Stays in place; right and bottom edges keep their distances from the
// dialog's right and bottom edges.
class CPanelAnchoredVHSizeable : public CPanel {
public:
    CPanelAnchoredVHSizeable(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow);

protected:
    PanelRect Rule(int cx, int cy) const override;

private:
    int m_bottomMargin;
    int m_rightMargin;
};

// Shares the growth of the dialog's height with the panels above and below
// it: its top edge moves down by `topPercent` of the growth and its bottom
// edge by `bottomPercent` (0 to 100); the right edge keeps its distance from
// the dialog's right edge. Two panels with the same share at the edge they
// meet at stay together.
class CPanelVShared : public CPanel {
public:
    CPanelVShared(const PanelRect& clientRect, std::unique_ptr<IPanelWindow> panelWindow, int topPercent,
                  int bottomPercent);

protected:
    PanelRect Rule(int cx, int cy) const override;

private:
    int m_rightMargin;
    int m_topPercent;
    int m_bottomPercent;
};

// The panels of one dialog, resized in the order they were added.
class CPanelsContainer {
public:
    CPanelsContainer() = default;
    ~CPanelsContainer();
    CPanelsContainer(const CPanelsContainer&) = delete;
    CPanelsContainer& operator=(const CPanelsContainer&) = delete;

    CPanel* Add(std::unique_ptr<CPanel> panel);
    void DeleteAll();
    size_t GetCount() const { return m_panels.size(); }
    CPanel* GetAt(size_t index) const { return m_panels[index].get(); }
    void Resize(int cx, int cy);

private:
    std::vector<std::unique_ptr<CPanel>> m_panels;
};
