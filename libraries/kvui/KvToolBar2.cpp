/*
 * Builds the toolbar in two passes. CreateToolBar makes one action per position of the toolbar
 * resource, binds command ids to the command table and hands the strip's images to the command
 * positions. Then SetNextButton, SetNextSeparator or SetNextPositions give texts and styles
 * through a cursor that CreateToolBar resets, and Layout applies the stored sizes. The position
 * list keeps id, action and style together for lookups by index or by command id.
 */
#include "libraries/kvui/KvToolBar2.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {
// The image list of the toolbar always holds 32 x 32 images.
constexpr QSize kToolbarImage(32, 32);
}  // namespace

KvToolBar2::KvToolBar2(QWidget* owner, KvCommandTable* commands) : QToolBar(owner), m_commands(commands)
{
    setMovable(false);
    setFloatable(false);
}

bool KvToolBar2::CreateToolBar(int toolbarId, int bitmapId, QSize buttonSize, QSize imageSize, QRgb mask, int style)
{
    const std::optional<KvToolbarSpec> spec = KvResourceStore::Instance().Toolbar(toolbarId);
    if (!spec)
        return false;
    // Clearing first makes a second CreateToolBar start over: actions, positions and cursor all
    // restart.
    clear();
    m_positions.clear();
    m_next = 0;
    for (int id : spec->items) {
        Position position{id, nullptr, id == 0 ? TBSTYLE_SEP : TBSTYLE_BUTTON};
        if (id == 0) {
            position.action = addSeparator();
        } else {
            position.action = addAction(QString());
            position.action->setData(id);
            if (m_commands)
                m_commands->Bind(position.action, id);
        }
        m_positions.push_back(position);
    }
    const QImage strip = KvResourceStore::Instance().Bitmap(bitmapId);
    if (strip.isNull())
        return false;
    const std::vector<QPixmap> images = KvCutStrip(strip, kToolbarImage, mask);
    // Images go to command positions in order, skipping separators: items [10, 0, 11] give image 0
    // to 10 and image 1 to 11; positions past the strip's images get no icon.
    size_t image = 0;
    for (const Position& position : m_positions)
        if (position.id != 0 && image < images.size())
            position.action->setIcon(QIcon(images[image++]));
    // Of `style`, only TBSTYLE_LIST is read here.
    setToolButtonStyle(style & TBSTYLE_LIST ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    m_buttonSize = buttonSize;
    m_imageSize = imageSize;
    return true;
}

int KvToolBar2::SetNextButton(const QString& text, int style)
{
    // The cursor moves even past the end, so every later call also returns -1.
    const int index = m_next++;
    if (index >= GetPositionCount())
        return -1;
    Position& position = m_positions[static_cast<size_t>(index)];
    position.style = style;
    QAction* action = position.action;
    action->setText(text);
    action->setCheckable(style & TBSTYLE_CHECK);
    // Adjacent buttons of a check group exclude each other.
    const bool grouped = (style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
    // Consecutive CHECKGROUP positions share one exclusive group; any other position between them
    // makes the next one start a new group. For example, CHECKGROUP, CHECKGROUP, BUTTON,
    // CHECKGROUP give groups {0, 1} and {3}.
    const bool continues = index > 0 && (m_positions[static_cast<size_t>(index) - 1].style & TBSTYLE_CHECKGROUP) ==
                                            TBSTYLE_CHECKGROUP;
    if (grouped) {
        if (!continues || !m_group) {
            m_group = new QActionGroup(this);
            m_group->setExclusive(true);
        }
        m_group->addAction(action);
    }
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        button->setPopupMode(style & TBSTYLE_DROPDOWN ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    return index;
}

int KvToolBar2::SetNextSeparator()
{
    const int index = m_next++;
    if (index >= GetPositionCount())
        return -1;
    m_positions[static_cast<size_t>(index)].style = TBSTYLE_SEP;
    m_positions[static_cast<size_t>(index)].action->setSeparator(true);
    return index;
}

void KvToolBar2::SetNextPositions(std::span<const KvToolBarPosition> positions)
{
    for (const KvToolBarPosition& position : positions)
        position.style == TBSTYLE_SEP ? SetNextSeparator() : SetNextButton(KvString(position.textId), position.style);
}

void KvToolBar2::Layout()
{
    if (m_imageSize.isValid())
        setIconSize(m_imageSize);
    for (const Position& position : m_positions)
        if (QWidget* button = position.id != 0 ? widgetForAction(position.action) : nullptr)
            button->setMinimumSize(m_buttonSize);
    adjustSize();
}

void KvToolBar2::SetDropDownMenu(int commandId, QMenu* menu)
{
    if (QToolButton* button = CommandButton(commandId)) {
        button->setMenu(menu);
        // A click on the button still runs its command; only the arrow opens the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

QAction* KvToolBar2::PositionAction(int position) const
{
    return position >= 0 && position < GetPositionCount() ? m_positions[static_cast<size_t>(position)].action : nullptr;
}

QAction* KvToolBar2::CommandAction(int commandId) const
{
    for (const Position& position : m_positions)
        if (position.id == commandId && commandId != 0)
            return position.action;
    return nullptr;
}

QToolButton* KvToolBar2::CommandButton(int commandId) const
{
    QAction* action = CommandAction(commandId);
    return action ? qobject_cast<QToolButton*>(widgetForAction(action)) : nullptr;
}

int KvToolBar2::PositionStyle(int position) const
{
    // Returns -1 for an index outside the list; every style constant is non-negative.
    return position >= 0 && position < GetPositionCount() ? m_positions[static_cast<size_t>(position)].style : -1;
}
