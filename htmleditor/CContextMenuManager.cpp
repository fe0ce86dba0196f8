/*
 * Keeps the registered menu names and builds each context menu from its resource on first request,
 * caching the KvMenu by id so later requests reuse it. Each menu takes the command table when it
 * is built, which is why SetCommands empties the cache.
 */
#include "htmleditor/CContextMenuManager.h"

#include <QMenu>

#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvMnemonics.h"

CContextMenuManager::CContextMenuManager() = default;
CContextMenuManager::~CContextMenuManager() = default;

void CContextMenuManager::AddMenu(const QString& name, int menuId) { m_names.emplace_back(name, menuId); }

void CContextMenuManager::SetCommands(KvCommandTable* commands)
{
    m_commands = commands;
    m_menus.clear();
}

QMenu* CContextMenuManager::GetPopup(int menuId)
{
    auto found = m_menus.find(menuId);
    if (found == m_menus.end()) {
        auto menu = std::make_unique<KvMenu>(nullptr, 0, m_commands);
        menu->SetResourceIds(menuId, 0);
        // A failed load is not cached, so the next request tries the resource again.
        if (!menu->Load())
            return nullptr;
        // Items the menu resource gives no key (Modify's) get a free one.
        KvGiveMenuMnemonics(menu->GetSubMenu(0));
        found = m_menus.emplace(menuId, std::move(menu)).first;
    }
    // The returned popup is owned by the cached KvMenu and lives until the cache is cleared.
    return found->second->GetSubMenu(0);
}

bool CContextMenuManager::ShowPopupMenu(int menuId, const QPoint& position, QWidget* /*owner*/)
{
    QMenu* popup = GetPopup(menuId);
    if (!popup)
        return false;
    m_lastShown = menuId;
    popup->popup(position);
    return true;
}
