/*
 * Reads and hands out '&' access keys. KvMnemonicOf parses one caption; KvMnemonicsOf walks a
 * widget tree and collects the keys of buttons, buddy labels and group boxes. KvWithMnemonic and
 * KvGiveMenuMnemonics put '&' before a character not yet in a shared `taken` set and add that key
 * to it. The set must therefore hold every key already in use before any caption is given one.
 */
#include "libraries/kvui/KvMnemonics.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStringList>

QChar KvMnemonicOf(const QString& caption)
{
    // A trailing '&' has nothing after it and gives no key; "Save && &Quit" skips the pair and
    // returns 'q'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        // The second '&' of a pair is skipped, so it is not read as the start of a key.
        ++i;
    }
    return {};
}

QString KvAccessCaptionOf(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control); label && label->buddy())
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    return {};
}

namespace {

void Collect(const QWidget* widget, QSet<QChar>& keys)
{
    if (const QChar key = KvMnemonicOf(KvAccessCaptionOf(widget)); !key.isNull())
        keys.insert(key);
    // A stack's own caption counts, but its pages are not walked.
    if (qobject_cast<const QStackedWidget*>(widget))
        return;
    for (const QObject* child : widget->children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        // Child windows, such as dialogs, have keys of their own that Alt in this window does not
        // reach.
        if (!control || control->isWindow())
            continue;
        Collect(control, keys);
    }
}

}  // namespace

QSet<QChar> KvMnemonicsOf(const QWidget* root)
{
    QSet<QChar> keys;
    if (root)
        Collect(root, keys);
    return keys;
}

QString KvWithMnemonic(const QString& caption, QSet<QChar>& taken)
{
    if (!KvMnemonicOf(caption).isNull())
        return caption;
    // Word by word from the last, each from its first letter.
    std::vector<qsizetype> starts;
    // Word starts are letters or digits at the beginning or after white space; "Save as copy"
    // gives 0, 5 and 8, and "copy" is tried first.
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber() && (i == 0 || caption[i - 1].isSpace()))
            starts.push_back(i);
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        // Within a word each letter is tried in turn, so if 'c' is taken "copy" gets 'o';
        // punctuation is passed over.
        for (qsizetype i = *start; i < caption.size() && !caption[i].isSpace(); ++i) {
            const QChar key = caption[i].toLower();
            if (!caption[i].isLetterOrNumber() || taken.contains(key))
                continue;
            taken.insert(key);
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    }
    return caption;
}

namespace {

// The first free letter that starts a word, before the keys' column.
QString WithWordKey(const QString& caption, QSet<QChar>& taken)
{
    // Text after a tab belongs to the keys' column and never receives the '&'.
    const qsizetype end = caption.contains(QLatin1Char('\t')) ? caption.indexOf(QLatin1Char('\t')) : caption.size();
    for (qsizetype i = 0; i < end; ++i) {
        const QChar key = caption[i].toLower();
        // Only word starts count here; "Open file" with 'o' taken gets 'f'.
        if (!caption[i].isLetterOrNumber() || (i > 0 && !caption[i - 1].isSpace()) || taken.contains(key))
            continue;
        taken.insert(key);
        return caption.left(i) + QLatin1Char('&') + caption.mid(i);
    }
    // When no word start is free, any free letter is taken, last word first.
    return KvWithMnemonic(caption, taken);
}

}  // namespace

void KvGiveMenuMnemonics(QMenu* menu)
{
    if (!menu)
        return;
    QSet<QChar> taken;
    // All existing keys are gathered first, so a new key cannot clash with one that a later item
    // already has.
    for (const QAction* action : menu->actions())
        if (const QChar key = KvMnemonicOf(action->text()); !key.isNull())
            taken.insert(key);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (KvMnemonicOf(action->text()).isNull())
            action->setText(WithWordKey(action->text(), taken));
        // Each sub-menu starts a new `taken` set in the recursive call, as its keys only need to
        // differ within that menu.
        KvGiveMenuMnemonics(action->menu());
    }
}
