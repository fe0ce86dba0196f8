/*
 * Puts a grid of kRows x kColumns cells, with a caption label, at the top of the popup of a KvMenu
 * loaded from its resource, above the menu's own items. CTableGrid hands mouse moves, clicks and
 * leaving to the button. An event filter on the popup hands unmodified keys to OnKey. All of these
 * update the file-wide g_tableSize, which is read both by drawing and by GetTableSize. OnClickIcon
 * closes the popup, records the size and only then executes the Insert Table command, which reads
 * that size back through the static GetTableSize.
 */
#include "htmleditor/ribbon/CRibbonTableButton.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "htmleditor/CommandIds.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvMenu.h"

namespace Ribbon {

namespace {

constexpr int kGalleryMenu = 315;
// A pixel margin around the cells, used by both sizeHint and IconRect.
constexpr int kGridMargin = 2;
// The frames of the highlighted block: inner, then outer.
constexpr QRgb kHighlightInner = 0xFFE294;
// QColor built from a QRgb ignores the alpha byte, so these 0xRRGGBB values draw fully opaque.
constexpr QRgb kHighlightOuter = 0xEF4810;

// One size shared by every table button. {0, 0} means no cell is highlighted.
TableSize g_tableSize;

}  // namespace

CRibbonTableButton::CRibbonTableButton(KvCommandTable* commands, QWidget* parent)
    : QToolButton(parent), m_commands(commands), m_menu(std::make_unique<KvMenu>(nullptr, 0, commands))
{

    m_menu->SetResourceIds(kGalleryMenu, 0);
    m_menu->Load();
    // If the loaded menu has no first submenu, m_caption and m_grid stay null, and the later
    // methods check for that.
    QMenu* popup = GetPopup();
    if (!popup)
        return;
    auto* group = new QWidget(popup);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new QLabel(group);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setStyleSheet(QStringLiteral("background: #DDE6F2; font-weight: bold; padding: 2px 6px;"));
    // CTableGrid's constructor takes only the gallery, so the grid's parent is set separately.
    m_grid = new CTableGrid(this);
    m_grid->setParent(group);
    layout->addWidget(m_caption);
    layout->addWidget(m_grid, 0, Qt::AlignHCenter);
    auto* gallery = new QWidgetAction(popup);
    gallery->setDefaultWidget(group);
    const QList<QAction*> items = popup->actions();
    QAction* first = items.isEmpty() ? nullptr : items.first();
    // When the menu has no items, `first` is null and both inserts append. Otherwise the gallery
    // and then a separator go before the first item.
    popup->insertAction(first, gallery);
    popup->insertSeparator(first);
    connect(popup, &QMenu::aboutToShow, this, &CRibbonTableButton::OnShowPopup);
    popup->installEventFilter(this);
    // Sets the caption to "Insert Table" before the first opening.
    OnHighlight(-1);
}

CRibbonTableButton::~CRibbonTableButton() = default;

TableSize CRibbonTableButton::GetTableSize() { return g_tableSize; }

QMenu* CRibbonTableButton::GetPopup() const { return m_menu->GetSubMenu(0); }

QString CRibbonTableButton::GetGroupCaption() const { return m_caption ? m_caption->text() : QString(); }

void CRibbonTableButton::OnShowPopup()
{
    // Clears any size left from the previous opening.
    g_tableSize = TableSize();
    if (m_caption)
        m_caption->setText(QStringLiteral("Insert Table"));
    if (m_grid)
        m_grid->update();
}

void CRibbonTableButton::OnHighlight(int index)
{
    // Cells count row by row. For example, index 9 gives rows 9/6+1 = 2 and columns 9%6+1 = 4, and
    // the caption reads "4x2 Table", columns first.
    g_tableSize = index < 0 ? TableSize() : TableSize{index / kColumns + 1, index % kColumns + 1};
    const bool sized = g_tableSize.rows > 0 && g_tableSize.columns > 0;
    if (m_caption)
        m_caption->setText(sized ? QStringLiteral("%1x%2 Table").arg(g_tableSize.columns).arg(g_tableSize.rows)
                                 : QStringLiteral("Insert Table"));
    if (m_grid)
        m_grid->update();
}

void CRibbonTableButton::OnDrawIcon(QPainter& painter, int index, const QRect& rect) const
{
    QRect box = rect.adjusted(2, 2, -2, -2);
    painter.fillRect(box, Qt::white);
    painter.setBrush(Qt::NoBrush);
    // A cell is highlighted when both its row and its column fall within the size, which fills the
    // block from the top-left cell to the highlighted corner. With size 0 x 0, no cell qualifies.
    const bool highlighted =
        index / kColumns + 1 <= g_tableSize.rows && index % kColumns + 1 <= g_tableSize.columns;
    if (!highlighted) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        return;
    }
    painter.setPen(QColor(kHighlightInner));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    // The outer frame lies one pixel outside the inner one, on the cell's margin.
    box.adjust(-1, -1, 1, 1);
    painter.setPen(QColor(kHighlightOuter));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
}

void CRibbonTableButton::OnClickIcon(int index)
{
    if (QMenu* popup = GetPopup())
        popup->close();
    // After closing: the mouse leaving the grid as it hides clears nothing.
    OnHighlight(index);
    // Execute runs after OnHighlight, so the command's handler sees the clicked size through
    // GetTableSize.
    if (m_commands)
        m_commands->Execute(Cmd::InsertTable);
}

bool CRibbonTableButton::eventFilter(QObject* watched, QEvent* event)
{
    // Only keys without modifiers go to the grid. Returning true consumes the key so the menu does
    // not also move its own selection.
    if (watched == GetPopup() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && OnKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QToolButton::eventFilter(watched, event);
}

bool CRibbonTableButton::OnKey(int key)
{
    QMenu* popup = GetPopup();
    if (!popup)
        return false;
    const QList<QAction*> actions = popup->actions();
    // The menu's last action is treated as the item below the grid.
    QAction* item = actions.isEmpty() ? nullptr : actions.last();
    // `onItem` is true when keyboard focus is on that item.
    const bool onItem = item && popup->activeAction() == item;
    const TableSize size = g_tableSize;
    const bool sized = size.rows > 0 && size.columns > 0;
    // Clears the menu's active action so the item loses its highlight, then converts the 1-based
    // row and column into a cell index.
    const auto highlight = [this, popup](int rows, int columns) {
        popup->setActiveAction(nullptr);
        OnHighlight((rows - 1) * kColumns + columns - 1);
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onItem || !sized)
            return false;  // the item's own, or nothing to insert
        OnClickIcon((size.rows - 1) * kColumns + size.columns - 1);
        return true;
    case Qt::Key_Up:
        if (onItem)
            highlight(kRows, 1);
        else if (sized)
            highlight(std::max(1, size.rows - 1), size.columns);
        else
            return false;
        return true;
    case Qt::Key_Down:
        if (onItem || !sized) {  // from the item round to the grid's first cell
            highlight(1, 1);
        } else if (size.rows == kRows) {
            OnHighlight(-1);
            popup->setActiveAction(item);
        } else {
            highlight(size.rows + 1, size.columns);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (onItem)
            return false;
        if (!sized)
            highlight(1, 1);
        else
            highlight(size.rows, std::clamp(size.columns + (key == Qt::Key_Left ? -1 : 1), 1, int(kColumns)));
        return true;
    default:
        return false;
    }
}

CTableGrid::CTableGrid(CRibbonTableButton* gallery) : m_gallery(gallery)
{
    // Tracking makes mouseMoveEvent fire with no button held, so the highlight follows the
    // pointer.
    setMouseTracking(true);
    setFixedSize(sizeHint());
}

QSize CTableGrid::sizeHint() const
{
    // With 6 x 4 cells of 18 pixels and a 2-pixel margin on each side, the grid is 112 x 76.
    return {CRibbonTableButton::kColumns * CRibbonTableButton::kIconSize + 2 * kGridMargin,
            CRibbonTableButton::kRows * CRibbonTableButton::kIconSize + 2 * kGridMargin};
}

QRect CTableGrid::IconRect(int index) const
{
    constexpr int size = CRibbonTableButton::kIconSize;
    // Index 9 lies in column 3 of row 1, giving the rectangle (56, 20, 18, 18).
    return {kGridMargin + index % CRibbonTableButton::kColumns * size,
            kGridMargin + index / CRibbonTableButton::kColumns * size, size, size};
}

int CTableGrid::IconAt(const QPoint& point) const
{
    for (int i = 0; i < CRibbonTableButton::kColumns * CRibbonTableButton::kRows; ++i)
        if (IconRect(i).contains(point))
            return i;
    // Points on the margin lie in no cell.
    return -1;
}

void CTableGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < CRibbonTableButton::kColumns * CRibbonTableButton::kRows; ++i)
        m_gallery->OnDrawIcon(painter, i, IconRect(i));
}

// The highlight follows the mouse only while the gallery is open.
void CTableGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (isVisible())
        m_gallery->OnHighlight(IconAt(event->position().toPoint()));
}

void CTableGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The cell is taken at the release point, so pressing in one cell and releasing in another
    // picks the second. Releasing outside every cell picks nothing.
    const int index = IconAt(event->position().toPoint());
    if (isVisible() && event->button() == Qt::LeftButton && index >= 0)
        m_gallery->OnClickIcon(index);
}

void CTableGrid::leaveEvent(QEvent*)
{
    // Clears the highlight so the caption goes back to "Insert Table" while the pointer is off the
    // grid.
    if (isVisible())
        m_gallery->OnHighlight(-1);
}

}  // namespace Ribbon
