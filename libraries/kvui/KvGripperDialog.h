// A resizable dialog: a size grip in the lower right corner, never smaller
// than its initial size, and layout panels that move and stretch the
// controls whenever the size changes while the dialog is visible.
#pragma once

#include <memory>

#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/PanelLayout.h"
#include "libraries/kvui/QtPanelWindow.h"

class KvGripperDialog : public KvDialog {
public:
    explicit KvGripperDialog(int templateId, QWidget* parent = nullptr);
    ~KvGripperDialog() override;

    // The dialog owns the panel from now on.
    CPanel* AddPanel(std::unique_ptr<CPanel> panel);
    // A new panel of kind P around the frame control (and the arguments of
    // its rule, for kinds that take some).
    template <typename P>
    P* addPanel(QWidget* frame, auto... rules)
    {
        auto panel = std::make_unique<P>(PanelRect{0, 0, width(), height()}, MakePanelWindow(frame, this), rules...);
        P* raw = panel.get();
        AddPanel(std::move(panel));
        return raw;
    }
    // Adds `control` to `panel` with the element kind; returns its index.
    int addElement(CPanel* panel, QWidget* control, int kind);

    const CPanelsContainer& panels() const { return m_panels; }

protected:
    // A deriving dialog calls this first, then makes its panels: they record
    // the size the dialog has now, which also becomes its minimum size.
    void onInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CPanelsContainer m_panels;
};
