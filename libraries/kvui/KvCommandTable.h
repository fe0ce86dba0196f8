// Command ids routed to one handler, whichever way the command comes: a
// menu item, a toolbar button, an accelerator key or a push button. Each
// handler runs guarded (KvGuard). Enabling or checking a command reaches
// every item bound to its id.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QAction;
class QWidget;

class KvCommandTable : public QObject {
public:
    explicit KvCommandTable(QObject* parent = nullptr);

    // Sets the handler of `id` (a later call replaces it).
    void Add(int id, std::function<void()> handler);
    bool Has(int id) const { return m_handlers.count(id) != 0; }
    // Runs the handler of `id`; false when there is none or it threw.
    bool Execute(int id);

    // The action's data becomes `id`; triggering it runs the command.
    void Bind(QAction* action, int id);
    void Bind(QAbstractButton* button, int id);
    // The widget shows the command's enabled and checked state only; what
    // it does when used is its own (it opens a menu, say).
    void Track(QWidget* widget, int id);
    // A key of `owner`'s window that runs the command, also while a menu
    // bar of the window holds the keyboard focus.
    QAction* AddAccelerator(QWidget* owner, const QKeySequence& key, int id);

    void Enable(int id, bool enabled);
    void Check(int id, bool checked);
    // The state last set with Enable (true when never set).
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    // Everything bound to `id` that still exists.
    std::vector<QObject*> Items(int id) const;

private:
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::vector<QPointer<QObject>>> m_items;
    std::map<int, bool> m_enabled;
    std::map<int, bool> m_checked;
};
