// Menus from menu resources: with an owner a menu bar for that window, else
// popups to show at a point. Items keep their command ids (in QAction data)
// and run their commands through the owner's command table; the text after
// a tab is shown beside the item in the column of the keys (the keys
// themselves belong to the window's accelerator table only, so that no key
// has two owners). Commands get 16 x 16 images from one
// bitmap strip with a mask colour. Flat look: white menus, a framed
// selection, thin separators.
#pragma once

#include <QObject>
#include <QRgb>
#include <memory>
#include <utility>
#include <vector>

#include "libraries/kvui/KvResourceSpecs.h"

class KvCommandTable;
class QAction;
class QMenu;
class QMenuBar;
class QPixmap;
class QWidget;

class KvMenu : public QObject {
public:
    KvMenu(QWidget* owner, QRgb mask, KvCommandTable* commands = nullptr);
    ~KvMenu() override;

    void SetResourceIds(int menuId, int bitmapId);
    // The image of the strip for a command; -1 draws none.
    void SetCommandImage(int imageIndex, int commandId);
    // Builds the menu; false when the menu resource is missing.
    bool Load();

    // With an owner: the owner's menu bar.
    QMenuBar* GetMenuBar() const { return m_bar; }
    // A top-level popup by position (the popups of a menu without owner).
    QMenu* GetSubMenu(int position) const;
    int GetTopLevelCount() const;
    QAction* FindCommand(int commandId) const;
    // Removes the command's item wherever it is; false when there is none.
    bool RemoveCommand(int commandId);
    // Every command item, in menu order.
    std::vector<QAction*> CommandActions() const;

    // The flat look of the menus.
    static const char* StyleSheet();

private:
    void Fill(QWidget* container, const std::vector<KvMenuItem>& items, const std::vector<QPixmap>& images);

    QWidget* m_owner;
    QRgb m_mask;
    KvCommandTable* m_commands;
    int m_menuId = 0;
    int m_bitmapId = 0;
    std::vector<std::pair<int, int>> m_commandImages;  // (command, image)
    QMenuBar* m_bar = nullptr;
    std::vector<std::unique_ptr<QMenu>> m_popups;  // without an owner
};
