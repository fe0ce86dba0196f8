/*
 * Shows the picker's characters in a grid of fixed-size cells, tracks which cell is highlighted,
 * and reports hovers and choices to the dialog through two callbacks. Mouse moves and arrow keys
 * both set m_hotIndex; a mouse hover is reported through a queued call, while an arrow-key move is
 * reported at once. A left-button release, or Return, Enter or Space on a highlighted character,
 * goes through Choose, which records the index and calls the choice handler. Painting reads the
 * same hot index and focus state, so every change to them is followed by update().
 */
#include "htmleditor/support/SpecialCharactersGrid.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
// Border colour for every cell, also drawn around the blank cells after the table's end.
const QColor kGridLine(0xE6, 0xE6, 0xE6);
}  // namespace

// Starts at `height` pixels and, if the font's line is taller, shrinks by the ratio of the
// heights: for height 16 and a line height of 18, 16 * 16 / 18 gives 14 pixels. The result never
// drops below 1.
QFont CellHeightFont(const QString& face, int height)
{
    QFont font(face);
    font.setPixelSize(height);
    const int lineHeight = QFontMetrics(font).height();
    if (lineHeight > height)
        font.setPixelSize(std::max(1, height * height / lineHeight));
    return font;
}

CSpecialCharactersGrid::CSpecialCharactersGrid(QWidget* parent)
    : QWidget(parent), m_characters(SpecialCharacters::Table())
{
    // Needed so that mouseMoveEvent arrives without a button held.
    setMouseTracking(true);
    // Lets the grid take keyboard focus, so the arrow keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // The cells' shared border lines: one pixel more than the cells.
    setFixedSize(kColumns * kCellWidth + 1, kRows * kCellHeight + 1);
}

void CSpecialCharactersGrid::SetHandlers(std::function<void(int)> onHover, std::function<void(int)> onChosen)
{
    m_onHover = std::move(onHover);
    m_onChosen = std::move(onChosen);
}

// Columns() and Rows() come from the fixed size: 401 / 25 = 16 and 261 / 20 = 13. For (399, 259)
// the index is 15 + 16 * 12 = 207, which lies past the 196 characters.
int CSpecialCharactersGrid::CellAt(const QPoint& point) const
{
    const int columns = Columns();
    if (point.x() <= 0 || point.x() >= columns * kCellWidth || point.y() <= 0 || point.y() >= Rows() * kCellHeight)
        return -1;
    return point.x() / kCellWidth + columns * (point.y() / kCellHeight);
}

void CSpecialCharactersGrid::OnMouseMove(const QPoint& point)
{
    const int index = CellAt(point);
    if (index < 0) {
        // Outside the cells the hand cursor and the highlight are cleared, and the area is
        // repainted.
        unsetCursor();
        m_hotIndex = -1;
        update();
        return;
    }
    // The hand cursor appears over blank cells too; only the hover notice depends on the cell
    // holding a character.
    setCursor(Qt::PointingHandCursor);
    // Staying inside the same cell sends no second notice.
    if (index == m_hotIndex)
        return;
    // A blank cell sends no notice, so the dialog keeps showing the last character it was told
    // about.
    if (IsCharacter(index) && m_onHover) {
        // Told after this event, as a posted message would be; not at all
        // when the dialog is gone by then.
        QPointer<QWidget> self(this);
        QMetaObject::invokeMethod(
            this, [self, index, this] { if (self && m_onHover) m_onHover(index); }, Qt::QueuedConnection);
    }
    update();
    // A blank cell's index is stored as hot as well; Draw and IsCharacter ignore it, and MoveHot
    // treats it as no highlight.
    m_hotIndex = index;
}

void CSpecialCharactersGrid::OnClicked(const QPoint& point) { Choose(CellAt(point)); }

void CSpecialCharactersGrid::MoveHot(int across, int down)
{
    const int columns = Columns();
    // When the hot index is not a character, the first key press lands on cell 0 whatever its
    // direction.
    int index = 0;  // the first cell when none is highlighted yet
    if (IsCharacter(m_hotIndex)) {
        const int column = m_hotIndex % columns + across;
        const int row = m_hotIndex / columns + down;
        // Steps off the left or right edge or above the top row are ignored. A step below the last
        // row, or past the last character, yields an index that fails the IsCharacter check just
        // below. From 195 (row 12, column 3), Down gives 211 and Right gives 196, so neither
        // moves.
        if (column < 0 || column >= columns || row < 0)
            return;
        index = row * columns + column;
    }
    if (!IsCharacter(index))
        return;
    m_hotIndex = index;
    update();
    // Unlike a mouse hover, this notice is synchronous, so the dialog's fields change before the
    // key event returns.
    if (m_onHover)
        m_onHover(index);
}

void CSpecialCharactersGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: MoveHot(-1, 0); break;
    case Qt::Key_Right: MoveHot(1, 0); break;
    case Qt::Key_Up: MoveHot(0, -1); break;
    case Qt::Key_Down: MoveHot(0, 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!IsCharacter(m_hotIndex)) {
            // Without a highlighted character the key goes to the base class, where the dialog's
            // default button can act on it.
            QWidget::keyPressEvent(event);  // the dialog's default button
            return;
        }
        Choose(m_hotIndex);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// The highlighted cell gets a focus frame.
void CSpecialCharactersGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CSpecialCharactersGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Used by both the click path and the key path. It also moves the highlight to the chosen cell, so
// a click on a cell that was never hovered still counts.
void CSpecialCharactersGrid::Choose(int index)
{
    if (!IsCharacter(index))
        return;
    m_selectedIndex = index;
    m_hotIndex = index;
    if (m_onChosen)
        m_onChosen(index);
}

void CSpecialCharactersGrid::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CSpecialCharactersGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The choice happens on release, not on press, and only for the left button.
    if (event->button() == Qt::LeftButton)
        OnClicked(event->position().toPoint());
}

void CSpecialCharactersGrid::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    Draw(painter);
}

void CSpecialCharactersGrid::Draw(QPainter& painter)
{
    painter.setFont(CellHeightFont(m_fontFace, kFontHeight));
    // Keeps the one-pixel grid lines and the focus frame sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    int index = 0;
    // Walks Rows() x Columns() cells, 208 with the fixed size, and numbers them in the same
    // row-major order as CellAt, so index 16 is the first cell of row 1.
    for (int row = 0; row < Rows(); ++row) {
        for (int column = 0; column < Columns(); ++column, ++index) {
            const QRect cell(column * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight);
            const bool character = IsCharacter(index);
            const bool hot = character && index == m_hotIndex;
            painter.setPen(kGridLine);
            painter.setBrush(hot ? highlight : QColor(Qt::white));
            painter.drawRoundedRect(cell, 2.5, 2.5);
            // The dotted frame, inset by 2 pixels, marks the highlight only while the grid has
            // keyboard focus; focusInEvent and focusOutEvent repaint so that it appears and
            // disappears.
            if (hot && hasFocus()) {
                painter.setPen(QPen(highlightText, 1, Qt::DotLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(cell.adjusted(2, 2, -2, -2));
            }
            // The cells past the table's end get a border and background but no glyph.
            if (!character)
                continue;
            painter.setPen(hot ? highlightText : QColor(Qt::black));
            painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                             QString(QChar(m_characters[static_cast<size_t>(index)].code)));
        }
    }
}
