// A colour button of the ribbon: the button itself sends its command with
// the colour it shows; its arrow opens a palette, and choosing a colour
// there shows it and sends the command. Extra entries: a button for the
// colour dialog, an automatic colour below the palette, and plain items
// that send their own commands. Colours are 0xRRGGBB, -1 for none. The
// palette's buttons are named "#rrggbb", the automatic one "automatic",
// the dialog's one "other".
// By keyboard the arrows move a highlighted entry over the palette, the
// entries below it and the items (Down past the last goes round to the
// first), Return or Space choose it, an entry's access key chooses it at
// once, and Escape closes. Typing and shortcuts the palette has no use for
// close it and go on to wherever the keys go after it.
#pragma once

#include <QToolButton>
#include <functional>
#include <vector>

class KvCommandTable;
class QGridLayout;
class QKeyEvent;
class QMenu;
class QVBoxLayout;

namespace Ribbon {

class CRibbonColorButton : public QToolButton {
public:
    // `glyph` is drawn above a bar of the colour; `boxSize` is the side of
    // a palette box at 96 dots per inch.
    CRibbonColorButton(int command, KvCommandTable* commands, const QPixmap& glyph, int boxSize, int columns,
                       QWidget* parent = nullptr);

    int GetColor() const { return m_color; }
    void SetColor(int color);

    void EnableOtherButton(const QString& text, const QString& tooltip);
    // Below the palette, drawn with a border and a box of `swatch`;
    // choosing it chooses no colour (-1).
    void EnableAutomaticButton(const QString& text, int swatch);
    // An item below the palette that sends `command`.
    QAction* AddSubItem(int command, const QString& text);

    QMenu* GetPopup() const { return m_popup; }

    // Where a key goes that the open palette has no use for, once the
    // palette closed.
    void SetKeysElsewhere(std::function<void(const QKeyEvent&)> handOn) { m_handOn = std::move(handOn); }
    // A key in the open palette; true when the palette used it.
    bool OnKey(const QKeyEvent& key);
    // The entry the keys have highlighted, null for none.
    QToolButton* GetCurrentEntry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int color);
    void ChooseOther();
    QToolButton* AddEntry(const QString& name, const QString& text);
    // The palette's boxes, then the entries below it.
    int EntryCount() const { return static_cast<int>(m_boxes.size() + m_extras.size()); }
    QToolButton* Entry(int index) const;
    // -1 highlights none.
    void SetCurrent(int index);
    bool MoveCurrent(int key);
    // The menu's own items below the palette.
    QList<QAction*> SubItems() const;

    int m_command;
    KvCommandTable* m_commands;
    QPixmap m_glyph;
    int m_color = -1;
    int m_columns;
    QMenu* m_popup;
    QAction* m_panel = nullptr;
    QVBoxLayout* m_entries = nullptr;
    std::vector<QToolButton*> m_boxes;
    std::vector<QToolButton*> m_extras;
    int m_current = -1;
    int m_currentColumn = 0;  // where Up from below the palette comes back in
    std::function<void(const QKeyEvent&)> m_handOn;
};

}  // namespace Ribbon
