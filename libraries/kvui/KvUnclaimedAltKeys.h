// Alt with a key that no control claims as its access key does nothing (a
// beep at most), as on any desktop: Qt hands such a key to the focused
// control as typed text, so a field would take the letter.
#pragma once

#include <QObject>

class QKeyEvent;

// True for a key press held with Alt (not with Ctrl or Meta, so AltGr
// stays typing where it reads as Ctrl+Alt) that carries text to type.
bool KvIsAltTyping(const QKeyEvent& key);

// Installed on the application before any window watches the keys, so it
// sees a key last: only what no access key, shortcut or other filter took.
// Menus keep theirs (their items' keys work with or without Alt).
class KvUnclaimedAltKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
