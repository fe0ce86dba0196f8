/*
 * Provides a ribbon split button for picking a color: its icon carries a bar in the chosen color,
 * and its popup menu holds a grid of standard color boxes, optional entries under the grid such as
 * automatic and other, and after them any command sub-items. Colors are 0xRRGGBB integers, with a
 * negative value for automatic, which draws no bar; choosing one closes the popup, redraws the
 * icon and executes the button's command through the command table. An event filter on the popup
 * takes arrow keys, Return and mnemonics, moving a checked current entry over boxes and extras and
 * the menu's active action over sub-items, and passes typed keys to m_handOn.
 */
#include "htmleditor/ribbon/CRibbonColorButton.h"

#include <algorithm>

#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "libraries/kvui/KvColorButton.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvUiServices.h"

namespace Ribbon {

namespace {

// Height in pixels of the color bar drawn across the bottom of the icon.
constexpr int kBarHeight = 4;

// A negative value gives an invalid QColor; otherwise the alpha is forced opaque, so 0x00FF00
// becomes 0xFF00FF00, opaque green.
QColor ToQColor(int color) { return color < 0 ? QColor() : QColor(QRgb(0xFF000000u | static_cast<unsigned>(color))); }

// A square swatch of the color with a one-pixel grey border.
QIcon Box(const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

// The keys of the popup itself, not of its entries: the entries are
// highlighted as checked while the popup has the keys.
void KeyboardEntry(QToolButton* entry)
{
    entry->setFocusPolicy(Qt::NoFocus);
    entry->setCheckable(true);
}

// Text typed or a shortcut: keys meant for the page, not for the palette.
bool IsTyping(const QKeyEvent& key)
{
    // Shift is left out of held, so Shift with a letter still counts as typing.
    const Qt::KeyboardModifiers held = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Control with any key is a shortcut meant for the page.
    if (held == Qt::ControlModifier)
        return true;
    // Space is not typing here, since OnKey uses it to choose.
    return held == Qt::NoModifier && !key.text().isEmpty() && key.text()[0].isPrint() && key.key() != Qt::Key_Space;
}

}  // namespace

// Builds the palette panel into the menu as one widget action and binds the button to its command.
// Boxes are laid out row by row, so with 8 columns box 19 sits in row 2, column 3.
CRibbonColorButton::CRibbonColorButton(int command, KvCommandTable* commands, const QPixmap& glyph, int boxSize,
                                       int columns, QWidget* parent)
    : QToolButton(parent), m_command(command), m_commands(commands), m_glyph(glyph), m_columns(columns),
      m_popup(new QMenu(this))
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setAutoRaise(true);
    setMenu(m_popup);
    if (m_commands)
        m_commands->Bind(this, m_command);

    auto* panel = new QWidget(m_popup);
    m_entries = new QVBoxLayout(panel);
    m_entries->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout();
    grid->setSpacing(2);
    // The box side scales with DPI: a boxSize of 12 at 144 dpi gives 18 pixels.
    const int side = boxSize * logicalDpiX() / 96;
    const std::vector<QColor>& colors = KvColorButton::StandardColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        auto* box = new QToolButton(panel);
        // Only the RGB bits are kept, the form Choose and SetColor use.
        const int rgb = static_cast<int>(colors[i].rgb() & 0xFFFFFF);
        box->setObjectName(colors[i].name());
        box->setToolTip(colors[i].name());
        box->setIcon(Box(colors[i], side));
        box->setIconSize(QSize(side, side));
        box->setAutoRaise(true);
        KeyboardEntry(box);
        connect(box, &QToolButton::clicked, this, [this, rgb] { Choose(rgb); });
        grid->addWidget(box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        m_boxes.push_back(box);
    }
    m_entries->addLayout(grid);
    auto* panelAction = new QWidgetAction(m_popup);
    panelAction->setDefaultWidget(panel);
    m_panel = panelAction;
    m_popup->addAction(m_panel);
    // Key presses on the popup reach eventFilter first.
    m_popup->installEventFilter(this);
    // Each opening starts with no current entry.
    connect(m_popup, &QMenu::aboutToShow, this, [this] { SetCurrent(-1); });
    // An item the mouse highlights is the one Return chooses.
    connect(m_popup, &QMenu::hovered, this, [this](QAction* item) {
        // Hovering a sub-item drops the checked entry, so only one item is highlighted.
        if (item != m_panel)
            SetCurrent(-1);
    });
    // Starts with no color: the glyph alone.
    SetColor(-1);
}

void CRibbonColorButton::SetColor(int color)
{
    m_color = color;
    // A null glyph gives a 16 by 16 icon showing only the bar.
    QPixmap icon(m_glyph.isNull() ? QSize(16, 16) : m_glyph.size());
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.drawPixmap(0, 0, m_glyph);
    if (color >= 0)
        painter.fillRect(0, icon.height() - kBarHeight, icon.width(), kBarHeight, ToQColor(color));
    painter.end();
    setIcon(QIcon(icon));
}

QToolButton* CRibbonColorButton::AddEntry(const QString& name, const QString& text)
{
    // Extra entries go under the grid in the order added; their indices follow those of the boxes.
    auto* entry = new QToolButton(m_entries->parentWidget());
    entry->setObjectName(name);
    entry->setText(text);
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KeyboardEntry(entry);
    m_entries->addWidget(entry);
    m_extras.push_back(entry);
    return entry;
}

void CRibbonColorButton::EnableOtherButton(const QString& text, const QString& tooltip)
{
    QToolButton* other = AddEntry(QStringLiteral("other"), text);
    other->setAutoRaise(true);
    other->setToolTip(tooltip);
    connect(other, &QToolButton::clicked, this, &CRibbonColorButton::ChooseOther);
}

void CRibbonColorButton::EnableAutomaticButton(const QString& text, int swatch)
{
    QToolButton* automatic = AddEntry(QStringLiteral("automatic"), text);
    automatic->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    automatic->setIcon(Box(ToQColor(swatch), fontMetrics().height()));
    connect(automatic, &QToolButton::clicked, this, [this] { Choose(-1); });
}

QAction* CRibbonColorButton::AddSubItem(int command, const QString& text)
{
    // Sub-items follow the panel in the menu; MoveCurrent reaches them past the last entry.
    QAction* item = m_popup->addAction(text);
    if (m_commands)
        m_commands->Bind(item, command);
    return item;
}

void CRibbonColorButton::Choose(int color)
{
    // The popup closes before the command runs.
    m_popup->close();
    SetColor(color);
    if (m_commands)
        m_commands->Execute(m_command);
}

void CRibbonColorButton::ChooseOther()
{
    m_popup->close();
    // Starts from the current color, or black when there is none, and is run modally through KvUi.
    QColorDialog dialog(m_color >= 0 ? ToQColor(m_color) : QColor(Qt::black), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (KvUi().RunModal(dialog) == QDialog::Accepted)
        Choose(static_cast<int>(dialog.selectedColor().rgb() & 0xFFFFFF));
}

QToolButton* CRibbonColorButton::Entry(int index) const
{
    // Indices count the boxes first and then the extras: with 40 boxes, index 41 is m_extras[1];
    // an index out of range gives null.
    if (index < 0 || index >= EntryCount())
        return nullptr;
    const auto at = static_cast<size_t>(index);
    return at < m_boxes.size() ? m_boxes[at] : m_extras[at - m_boxes.size()];
}

QToolButton* CRibbonColorButton::GetCurrentEntry() const { return Entry(m_current); }

// Only one entry is checked at a time, and checking one clears the menu's active action; an index
// of -1 just unchecks.
void CRibbonColorButton::SetCurrent(int index)
{
    if (QToolButton* previous = Entry(m_current))
        previous->setChecked(false);
    m_current = index;
    if (QToolButton* entry = Entry(m_current)) {
        entry->setChecked(true);
        m_popup->setActiveAction(nullptr);
    }
    // A box's column is remembered so Up from an entry under the grid can return to it.
    if (m_current >= 0 && m_current < static_cast<int>(m_boxes.size()))
        m_currentColumn = m_current % m_columns;
}

QList<QAction*> CRibbonColorButton::SubItems() const
{
    QList<QAction*> items;
    // Sub-items are the visible actions other than the panel and separators.
    for (QAction* action : m_popup->actions())
        if (action != m_panel && !action->isSeparator() && action->isVisible())
            items << action;
    return items;
}

bool CRibbonColorButton::MoveCurrent(int key)
{
    const QList<QAction*> items = SubItems();
    const int boxes = static_cast<int>(m_boxes.size());
    const int last = EntryCount() - 1;
    // Leaving the entries downwards: the first sub-item if any, else around to the first box.
    const auto below = [&] {
        SetCurrent(-1);
        if (items.isEmpty())
            SetCurrent(0);
        else
            m_popup->setActiveAction(items.first());
    };
    // Leaving the grid upwards: the last sub-item if any, else the last entry.
    const auto above = [&] {
        SetCurrent(-1);
        if (items.isEmpty())
            SetCurrent(last);
        else
            m_popup->setActiveAction(items.last());
    };

    // While a sub-item is active, Up from the first goes to the last entry and Down from the last
    // wraps to the first box; Left and Right are swallowed.
    if (const qsizetype item = items.indexOf(m_popup->activeAction()); item >= 0) {
        if (key == Qt::Key_Up && item == 0)
            SetCurrent(last);
        else if (key == Qt::Key_Down && item == items.size() - 1)
            SetCurrent(0);
        else if (key == Qt::Key_Up || key == Qt::Key_Down)
            m_popup->setActiveAction(items[item + (key == Qt::Key_Up ? -1 : 1)]);
        return true;
    }
    // With nothing current, any arrow starts at the first box.
    if (m_current < 0) {
        SetCurrent(0);
        return true;
    }
    if (m_current >= boxes) {  // an entry below the palette, as wide as it
        // Up from the first extra returns to the remembered column in the last grid row, limited
        // to the last box: 40 boxes in 8 columns with column 3 gives 35; 38 boxes with column 7
        // gives min(37, 39) = 37.
        if (key == Qt::Key_Up)
            SetCurrent(m_current > boxes ? m_current - 1
                                         : std::min(boxes - 1, (boxes - 1) / m_columns * m_columns + m_currentColumn));
        else if (key == Qt::Key_Down && m_current < last)
            SetCurrent(m_current + 1);
        else if (key == Qt::Key_Down)
            below();
        return true;
    }
    const int column = m_current % m_columns;
    const int lastRow = (boxes - 1) / m_columns;
    switch (key) {
    case Qt::Key_Left:
        if (column > 0)
            SetCurrent(m_current - 1);
        break;
    case Qt::Key_Right:
        if (column < m_columns - 1 && m_current + 1 < boxes)
            SetCurrent(m_current + 1);
        break;
    case Qt::Key_Up:
        if (m_current >= m_columns)
            SetCurrent(m_current - m_columns);
        else
            above();
        break;
    default:  // Down
        // Down goes one row lower; from the row above a short last row, where that column is
        // missing, it goes to the last box, so with 38 boxes in 8 columns box 31 goes to 37. From
        // the last row it moves to the first extra, else leaves downwards.
        if (m_current + m_columns < boxes)
            SetCurrent(m_current + m_columns);
        else if (m_current / m_columns < lastRow)
            SetCurrent(boxes - 1);  // the last row is short
        else if (last >= boxes)
            SetCurrent(boxes);
        else
            below();
        break;
    }
    // Arrows are consumed even when they move nothing.
    return true;
}

bool CRibbonColorButton::OnKey(const QKeyEvent& key)
{
    // Keypad arrows and the keypad Enter still count as plain.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return plain && MoveCurrent(key.key());
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!plain)
            return false;
        // A current entry is clicked; otherwise an active sub-item is triggered after the popup
        // closes.
        if (QToolButton* entry = GetCurrentEntry()) {
            entry->click();
        } else if (QAction* item = m_popup->activeAction(); item && item != m_panel) {
            m_popup->close();
            item->trigger();
        } else {
            QApplication::beep();  // nothing highlighted yet
        }
        return true;
    default:
        break;
    }
    // A single letter matching an extra entry's mnemonic clicks it; one matching a sub-item's
    // mnemonic is left to the menu.
    if (plain && key.text().size() == 1) {
        const QChar letter = key.text()[0].toLower();
        for (QToolButton* entry : m_extras)
            if (KvMnemonicOf(entry->text()) == letter) {
                entry->click();
                return true;
            }
        for (QAction* item : SubItems())
            if (KvMnemonicOf(item->text()) == letter)
                return false;  // the menu's own
    }
    // Any other key that counts as typing closes the popup, goes on to the handler if one is set,
    // and is consumed either way.
    if (!IsTyping(key))
        return false;
    m_popup->close();
    if (m_handOn)
        m_handOn(key);
    return true;
}

bool CRibbonColorButton::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the popup are looked at; every other event goes on as usual.
    if (watched == m_popup && event->type() == QEvent::KeyPress && OnKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QToolButton::eventFilter(watched, event);
}

}  // namespace Ribbon
