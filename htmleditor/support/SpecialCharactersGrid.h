// The picker's grid: the characters in cells of 25 x 20 pixels, row by row;
// the cell under the mouse is highlighted and announced to the dialog (after
// the mouse event, as a posted notice), a click on a character chooses it
// (at once). By keyboard the arrow keys move the highlight and Return or
// Space choose the highlighted character.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "htmleditor/support/SpecialCharacterTable.h"

class CSpecialCharactersGrid : public QWidget {
public:
    static constexpr int kCellWidth = 25;
    static constexpr int kCellHeight = 20;
    static constexpr int kFontHeight = 16;
    // Enough cells for every character at any font or screen.
    static constexpr int kColumns = 16;
    static constexpr int kRows = 13;

    explicit CSpecialCharactersGrid(QWidget* parent = nullptr);

    // What the dialog hears: the table index under the mouse, and the one
    // clicked.
    void SetHandlers(std::function<void(int)> onHover, std::function<void(int)> onChosen);

    int GetHotIndex() const { return m_hotIndex; }
    int GetSelectedIndex() const { return m_selectedIndex; }
    const std::vector<SpecialCharacters::Entry>& GetCharacters() const { return m_characters; }

    // The table index of the cell at `point`; -1 outside the cells (the
    // first pixel column and row included). May lie past the table's end.
    int CellAt(const QPoint& point) const;

    void OnMouseMove(const QPoint& point);
    void OnClicked(const QPoint& point);
    // Moves the highlight by this many cells across and down, staying on
    // the characters; from none, to the first.
    void MoveHot(int across, int down);


protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Draw(QPainter& painter);
    int Columns() const { return width() / kCellWidth; }
    int Rows() const { return height() / kCellHeight; }
    void Choose(int index);
    bool IsCharacter(int index) const { return index >= 0 && index < static_cast<int>(m_characters.size()); }

    QString m_fontFace = QStringLiteral("Arial");
    int m_hotIndex = -1;
    std::vector<SpecialCharacters::Entry> m_characters;
    int m_selectedIndex = -1;
    std::function<void(int)> m_onHover;
    std::function<void(int)> m_onChosen;
};

// A font of `face` whose lines are `height` pixels high, as a dialog's
// character-cell height asks for.
QFont CellHeightFont(const QString& face, int height);
