// Captions of one window or one menu that share an access key, for tests
// that walk the programs' real windows and menus.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

// The clashes among the controls `window` shows now (buttons, labels that
// name a control, group boxes, tabs, its menu bar), as "key: caption |
// caption"; each menu of its menu bar is checked as KvMenuMnemonicClashes.
QStringList KvMnemonicClashes(const QWidget* window);

// The clashes among the items of `menu`, disabled and hidden ones included,
// and in each of its sub-menus on its own.
QStringList KvMenuMnemonicClashes(const QMenu* menu);

// The letters a-z that no control `window` shows now has as its access key.
QString KvUnclaimedLetters(const QWidget* window);

// Types Alt with each of those letters (and with Shift) into `field`, as a
// person would whose access key is not in the window.
void KvTypeUnclaimedAltKeys(QWidget* field);
