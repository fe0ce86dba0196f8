/*
 * Keeps, for each command id, a handler, the objects bound to it, and the last enabled and checked
 * states. Binding connects an action's or button's signal to Execute, which looks the handler up
 * by id at run time. Because of that, Add may come before or after Bind. Enable and Check record
 * the state, then push it to every bound object that still exists. Objects are held by QPointer,
 * so deleted ones are skipped.
 */
#include "libraries/kvui/KvCommandTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

#include "libraries/kvui/KvGuard.h"

KvCommandTable::KvCommandTable(QObject* parent) : QObject(parent) {}

// Items bound earlier need no rebinding, because Execute looks the id up each time.
void KvCommandTable::Add(int id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }

bool KvCommandTable::Execute(int id)
{
    const auto found = m_handlers.find(id);
    if (found == m_handlers.end())
        return false;
    // A copy: the handler may replace itself while it runs.
    const std::function<void()> handler = found->second;
    // KvGuard runs the copy, and its result is what Execute returns.
    return KvGuard(handler);
}

void KvCommandTable::Bind(QAction* action, int id)
{
    // Lets code that only has the action find its command id.
    action->setData(id);
    m_items[id].emplace_back(action);
    // With the table as context, the connection ends when the table is destroyed.
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    // A state recorded before binding applies at once. Only the enabled state is carried over: a
    // checked state reaches the action only with the next Check.
    if (m_enabled.count(id))
        action->setEnabled(m_enabled[id]);
}

void KvCommandTable::Bind(QAbstractButton* button, int id)
{
    Track(button, id);
    connect(button, &QAbstractButton::clicked, this, [this, id] { Execute(id); });
}

void KvCommandTable::Track(QWidget* widget, int id)
{
    m_items[id].emplace_back(widget);
    if (m_enabled.count(id))
        widget->setEnabled(m_enabled[id]);
}

QAction* KvCommandTable::AddAccelerator(QWidget* owner, const QKeySequence& key, int id)
{
    auto* action = new QAction(owner);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // The action belongs to the owner and is added to it, so the key works anywhere in the owner's
    // window.
    owner->addAction(action);
    // A menu left with Escape leaves the keyboard on the menu bar. The key
    // leaves the menu bar first (Escape once more), which gives the focus
    // back to where it was, so that it returns there after the command.
    connect(action, &QAction::triggered, this, [] {
        if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(bar, &escape);
        }
    });
    Bind(action, id);
    return action;
}

void KvCommandTable::Enable(int id, bool enabled)
{
    // Recorded first, so items bound later pick it up.
    m_enabled[id] = enabled;
    for (QObject* item : Items(id)) {
        // QAction is no QWidget, so actions need their own branch. Tracked widgets take the other
        // one.
        if (auto* action = qobject_cast<QAction*>(item))
            action->setEnabled(enabled);
        else if (auto* widget = qobject_cast<QWidget*>(item))
            widget->setEnabled(enabled);
    }
}

void KvCommandTable::Check(int id, bool checked)
{
    m_checked[id] = checked;
    for (QObject* item : Items(id)) {
        if (auto* action = qobject_cast<QAction*>(item)) {
            // Checking makes each item checkable as a side effect. Tracked widgets that are not
            // buttons are left alone.
            action->setCheckable(true);
            action->setChecked(checked);
        } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
            button->setCheckable(true);
            button->setChecked(checked);
        }
    }
}

bool KvCommandTable::IsEnabled(int id) const
{
    const auto found = m_enabled.find(id);
    // An id never passed to Enable counts as enabled, while one never passed to Check counts as
    // unchecked.
    return found == m_enabled.end() || found->second;
}

bool KvCommandTable::IsChecked(int id) const
{
    const auto found = m_checked.find(id);
    return found != m_checked.end() && found->second;
}

std::vector<QObject*> KvCommandTable::Items(int id) const
{
    std::vector<QObject*> items;
    const auto found = m_items.find(id);
    // Entries of deleted objects stay in the map as null pointers and are only filtered out here.
    if (found != m_items.end())
        for (const QPointer<QObject>& item : found->second)
            if (item)
                items.push_back(item);
    return items;
}
