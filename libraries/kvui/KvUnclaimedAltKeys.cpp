/*
 * Swallows Alt-plus-printable key presses that reach this application-level filter, beeping
 * instead, except in menu bars and menus.
 */
#include "libraries/kvui/KvUnclaimedAltKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

bool KvIsAltTyping(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers held = key.modifiers();
    return (held & Qt::AltModifier) && !(held & (Qt::ControlModifier | Qt::MetaModifier)) && !key.text().isEmpty() &&
           key.text().front().isPrint();
}

bool KvUnclaimedAltKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        !KvIsAltTyping(*static_cast<QKeyEvent*>(event)))
        return false;
    const auto* receiver = static_cast<QWidget*>(watched);
    // Menus and menu bars get the key untouched, so their own item keys keep working.
    if (qobject_cast<const QMenuBar*>(receiver) || qobject_cast<const QMenu*>(receiver->window()))
        return false;
    QApplication::beep();
    event->accept();
    return true;
}
