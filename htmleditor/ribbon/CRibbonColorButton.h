// A colour button of the ribbon: the button itself sends its command with
// the colour it shows; its arrow opens a palette, and choosing a colour
// there shows it and sends the command. Extra entries: a button for the
// colour dialog, an automatic colour below the palette, and plain items
// that send their own commands. Colours are 0xRRGGBB, -1 for none. The
// palette's buttons are named "#rrggbb", the automatic one "automatic",
// the dialog's one "other".
#pragma once

#include <QToolButton>

class KvCommandTable;
class QGridLayout;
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
    // Below the palette, drawn with a border.
    void EnableAutomaticButton(const QString& text, int color);
    // An item below the palette that sends `command`.
    QAction* AddSubItem(int command, const QString& text);

    QMenu* GetPopup() const { return m_popup; }

private:
    void Choose(int color);
    void ChooseOther();
    QToolButton* AddEntry(const QString& name, const QString& text);

    int m_command;
    KvCommandTable* m_commands;
    QPixmap m_glyph;
    int m_color = -1;
    QMenu* m_popup;
    QVBoxLayout* m_entries = nullptr;
};

}  // namespace Ribbon
