/*
 * Finds captions that share an access key. Each caption's key, as KvMnemonicOf gives it, is
 * gathered into a map from key to captions, and every key held by two or more captions becomes one
 * clash line. A window is scanned through its visible child widgets that belong to that same
 * window. Each menu of its menu bar, and each sub-menu, is checked as a group of its own, so the
 * same key in two different menus is no clash. The letters that no caption in a window claims
 * drive a helper that types Alt with each of them.
 */
#include "libraries/kvui/testing/KvMnemonicCheck.h"

#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include "libraries/kvui/KvMnemonics.h"

namespace {

using Keys = QMap<QChar, QStringList>;

// A caption without an access key gives a null QChar and is left out, so it can never clash.
void Add(Keys& keys, const QString& caption)
{
    if (const QChar key = KvMnemonicOf(caption); !key.isNull())
        keys[key] << caption;
}

// Keys come out in QMap order, sorted by character, and each line lists the captions in the order
// they were added, joined by " | ".
QStringList Clashes(const Keys& keys)
{
    QStringList clashes;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it.value().size() > 1)
            clashes << QString(it.key()) + QStringLiteral(": ") + it.value().join(QStringLiteral(" | "));
    return clashes;
}

}  // namespace

QStringList KvMenuMnemonicClashes(const QMenu* menu)
{
    Keys keys;
    QStringList subMenus;
    // Only separators are skipped; disabled and hidden items still count.
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        Add(keys, action->text());
        // A sub-menu's keys never mix with this menu's, and its clash lines already carry its own
        // title as a prefix.
        if (const QMenu* sub = action->menu())
            subMenus << KvMenuMnemonicClashes(sub);
    }
    QStringList clashes = Clashes(keys);
    // The title prefix tells which menu a clash line comes from, giving "Title - key: caption |
    // caption".
    for (QString& clash : clashes)
        clash = menu->title() + QStringLiteral(" - ") + clash;
    return clashes + subMenus;
}

namespace {

// The keys of what `window` shows now; the clashes of its menus' items
// go to `menus` when given.
Keys WindowKeys(const QWidget* window, QStringList* menus)
{
    Keys keys;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        // Widgets of another top-level window parented here, such as a dialog, are skipped. So are
        // widgets hidden now; isVisibleTo is judged against this window, not the screen.
        if (control->window() != window || !control->isVisibleTo(window))
            continue;
        // A control's own access caption comes first; tab bars and menu bars hold several captions
        // and are walked item by item.
        if (const QString caption = KvAccessCaptionOf(control); !caption.isEmpty())
            Add(keys, caption);
        else if (const auto* tabs = qobject_cast<const QTabBar*>(control))
            for (int i = 0; i < tabs->count(); ++i)
                Add(keys, tabs->tabText(i));
        else if (const auto* bar = qobject_cast<const QMenuBar*>(control))
            for (const QAction* action : bar->actions()) {
                Add(keys, action->text());
                // The menu-bar items' keys count together with the window's controls, but the
                // contents of their menus are checked apart, and only when a list is given.
                if (action->menu() && menus)
                    *menus << KvMenuMnemonicClashes(action->menu());
            }
    }
    return keys;
}

}  // namespace

QStringList KvMnemonicClashes(const QWidget* window)
{
    QStringList menus;
    const Keys keys = WindowKeys(window, &menus);
    return Clashes(keys) + menus;
}

QString KvUnclaimedLetters(const QWidget* window)
{
    const Keys keys = WindowKeys(window, nullptr);
    QString free;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (!keys.contains(QLatin1Char(letter)))
            free += QLatin1Char(letter);
    return free;
}

void KvTypeUnclaimedAltKeys(QWidget* field)
{
    // Each free letter is typed twice; with 'q' free, that is Alt+q and then Alt+Shift+Q.
    for (const QChar letter : KvUnclaimedLetters(field->window())) {
        QTest::keyClick(field, letter.toLatin1(), Qt::AltModifier);
        QTest::keyClick(field, letter.toUpper().toLatin1(), Qt::AltModifier | Qt::ShiftModifier);
    }
}
