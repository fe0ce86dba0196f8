/*
 * Builds menus from a menu spec in KvResourceStore. Load cuts the command image strip once, then
 * makes either a menu bar in the owner, replacing any earlier one, or one owned QMenu per
 * top-level item. Fill turns items, recursively, into separators, sub-menus and QActions that
 * carry their command id as data. The (command, image) pairs must be set before Load, since only
 * Fill reads them. FindCommand, RemoveCommand and CommandActions walk the built actions depth
 * first.
 */
#include "libraries/kvui/KvMenu.h"

#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {
constexpr QSize kMenuImage(16, 16);

// Depth first, so a sub-menu's commands come where its entry stands and the order follows the
// menu; separators and sub-menu entries themselves are not collected.
void CollectCommands(const QWidget* container, std::vector<QAction*>& out)
{
    for (QAction* action : container->actions()) {
        if (action->menu())
            CollectCommands(action->menu(), out);
        else if (!action->isSeparator())
            out.push_back(action);
    }
}
}  // namespace

KvMenu::KvMenu(QWidget* owner, QRgb mask, KvCommandTable* commands)
    : QObject(owner), m_owner(owner), m_mask(mask), m_commands(commands)
{
}

KvMenu::~KvMenu() = default;

const char* KvMenu::StyleSheet()
{
    return "QMenu { background: #FFFFFF; border: 1px solid #A6A6A6; }"
           "QMenu::item { padding: 3px 20px 3px 8px; border: 1px solid transparent; }"
           "QMenu::item:selected { background: #B6BDD2; border: 1px solid #282B76; color: black; }"
           "QMenu::item:disabled:selected { background: transparent; border: 1px solid transparent; }"
           "QMenu::separator { height: 1px; background: #A6A6A6; margin: 1px 0px 1px 24px; }"
           "QMenuBar::item:selected { background: #B6BDD2; border: 1px solid #282B76; color: black; }";
}

void KvMenu::SetResourceIds(int menuId, int bitmapId)
{
    m_menuId = menuId;
    m_bitmapId = bitmapId;
}

void KvMenu::SetCommandImage(int imageIndex, int commandId) { m_commandImages.emplace_back(commandId, imageIndex); }

bool KvMenu::Load()
{
    const std::optional<KvMenuSpec> spec = KvResourceStore::Instance().Menu(m_menuId);
    if (!spec)
        return false;
    // A missing bitmap gives an empty list here, so every command is drawn without an image.
    const std::vector<QPixmap> images = KvCutStrip(KvResourceStore::Instance().Bitmap(m_bitmapId), kMenuImage, m_mask);
    if (m_owner) {
        // The earlier bar is deleted first, so a second Load does not leave two bars in the owner;
        // at the first Load m_bar is null.
        delete m_bar;
        m_bar = new QMenuBar(m_owner);
        m_bar->setStyleSheet(StyleSheet());
        // Without a layout the bar is only a child widget of the owner.
        if (m_owner->layout())
            m_owner->layout()->setMenuBar(m_bar);
        Fill(m_bar, spec->items, images);
        return true;
    }
    // Without an owner, each top-level item becomes a popup; only its text and children are used,
    // not its id or separator flag.
    m_popups.clear();
    for (const KvMenuItem& item : spec->items) {
        auto popup = std::make_unique<QMenu>(item.text);
        popup->setStyleSheet(StyleSheet());
        Fill(popup.get(), item.items, images);
        m_popups.push_back(std::move(popup));
    }
    return true;
}

void KvMenu::Fill(QWidget* container, const std::vector<KvMenuItem>& items, const std::vector<QPixmap>& images)
{
    auto* bar = qobject_cast<QMenuBar*>(container);
    auto* menu = qobject_cast<QMenu*>(container);
    for (const KvMenuItem& item : items) {
        if (item.separator) {
            // Separators are added only inside menus; on the menu bar they are dropped.
            if (menu)
                menu->addSeparator();
            continue;
        }
        if (item.popup) {
            QMenu* popup = bar ? bar->addMenu(item.text) : menu->addMenu(item.text);
            popup->setStyleSheet(StyleSheet());
            Fill(popup, item.items, images);
            continue;
        }
        // The text after a tab is shown in the column of the keys. The key
        // itself stays with the window's accelerator: an action holding it
        // too would make the key ambiguous while the menu bar has the focus.
        auto* action = new QAction(item.text, container);
        // The command id in the data is what CommandActions, FindCommand and RemoveCommand match
        // on.
        action->setData(item.id);
        // The first pair for the command with an index not below zero wins; for example, (5, -1)
        // then (5, 3) gives command 5 image 3, and a later pair never replaces an earlier one.
        for (const auto& [command, image] : m_commandImages)
            if (command == item.id && image >= 0) {
                // An index past the strip's end draws no image but still ends the search.
                if (static_cast<size_t>(image) < images.size())
                    action->setIcon(QIcon(images[static_cast<size_t>(image)]));
                break;
            }
        container->addAction(action);
        if (m_commands)
            m_commands->Bind(action, item.id);
    }
}

QMenu* KvMenu::GetSubMenu(int position) const
{
    if (position < 0)
        return nullptr;
    if (m_bar) {
        const QList<QAction*> actions = m_bar->actions();
        // On the bar a top-level entry is a sub-menu action; an entry with no menu gives null.
        return position < actions.size() ? actions[position]->menu() : nullptr;
    }
    // The popups are used only when no bar was built, that is, for a menu without owner.
    return static_cast<size_t>(position) < m_popups.size() ? m_popups[static_cast<size_t>(position)].get() : nullptr;
}

int KvMenu::GetTopLevelCount() const
{
    return m_bar ? static_cast<int>(m_bar->actions().size()) : static_cast<int>(m_popups.size());
}

std::vector<QAction*> KvMenu::CommandActions() const
{
    std::vector<QAction*> actions;
    if (m_bar)
        CollectCommands(m_bar, actions);
    for (const auto& popup : m_popups)
        CollectCommands(popup.get(), actions);
    return actions;
}

QAction* KvMenu::FindCommand(int commandId) const
{
    for (QAction* action : CommandActions())
        if (action->data().toInt() == commandId)
            return action;
    return nullptr;
}

bool KvMenu::RemoveCommand(int commandId)
{
    QAction* action = FindCommand(commandId);
    if (!action)
        return false;
    // A deleted action leaves every menu that showed it.
    delete action;
    return true;
}
