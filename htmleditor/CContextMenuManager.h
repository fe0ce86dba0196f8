// The context menus of the editor: registered by name and menu resource,
// shown as popups whose commands go to the main window's command table.
#pragma once

#include <QPoint>
#include <QString>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class KvCommandTable;
class KvMenu;
class QMenu;
class QWidget;

class CContextMenuManager {
public:
    CContextMenuManager();
    ~CContextMenuManager();

    void AddMenu(const QString& name, int menuId);
    const std::vector<std::pair<QString, int>>& GetMenus() const { return m_names; }

    // The table the chosen commands run through.
    void SetCommands(KvCommandTable* commands);

    // Shows the first popup of the menu resource at `position`; false when
    // the resource is missing.
    bool ShowPopupMenu(int menuId, const QPoint& position, QWidget* owner);
    // The menu shown last (0: none) and its popup.
    int GetLastShown() const { return m_lastShown; }
    QMenu* GetPopup(int menuId);

private:
    std::vector<std::pair<QString, int>> m_names;
    KvCommandTable* m_commands = nullptr;
    std::map<int, std::unique_ptr<KvMenu>> m_menus;
    int m_lastShown = 0;
};
