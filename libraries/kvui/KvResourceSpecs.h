// The kinds of resources the desktop programs keep by number besides
// strings, text pages and pictures: menus, toolbars, accelerator tables and
// the texts of dialog templates.
#pragma once

#include <QKeySequence>
#include <QString>
#include <map>
#include <vector>

// A menu item: a command (id > 0), a separator, or a popup with items.
// The text keeps its "&" mnemonic; a tab separates the shortcut text.
struct KvMenuItem {
    int id = 0;
    QString text;
    bool separator = false;
    bool popup = false;
    std::vector<KvMenuItem> items;
};

struct KvMenuSpec {
    std::vector<KvMenuItem> items;  // the top level (menu bar or popups)
};

// A toolbar: the size of one image of its strip and its positions in
// order, each a command id or 0 for a separator.
struct KvToolbarSpec {
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<int> items;
};

struct KvAccelerator {
    QKeySequence key;
    int id = 0;
};

// The texts of a dialog template: its caption and its controls' captions.
struct KvDialogTexts {
    QString caption;
    std::map<int, QString> controls;
};
