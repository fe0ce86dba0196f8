// Access keys (the letter after '&' in a caption): reading them, finding
// those a window already uses, and giving a caption one that is still free.
#pragma once

#include <QChar>
#include <QSet>
#include <QString>

class QMenu;
class QWidget;

// The caption's key, lower case; null when it has none ("&&" is a plain '&').
QChar KvMnemonicOf(const QString& caption);

// The caption whose key a person reaches by Alt: a button's text, that of a
// label that names a control, or a group box's title; empty for others.
QString KvAccessCaptionOf(const QWidget* control);

// The keys of the controls under `root` that a person reaches by Alt: the
// texts of buttons, of labels that name a control and of group boxes. The
// pages of a stack are left out: a page counts its own where it is shown.
QSet<QChar> KvMnemonicsOf(const QWidget* root);

// The caption with a key of its own: unchanged when it has one; else '&'
// goes before the first letter not in `taken`, looking at the last word
// first (the word that tells neighbouring captions apart). The key given is
// added to `taken`.
QString KvWithMnemonic(const QString& caption, QSet<QChar>& taken);

// Gives each item of the menu and of its sub-menus that has no key one that
// is free in its own menu: the first letter of a word, the first word first,
// as menus usually have them.
void KvGiveMenuMnemonics(QMenu* menu);
