#include "libraries/kvui/KvDialogOwnerFocus.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// The window a dialog came from, kept by the dialog while it is shown.
class OwnerNote : public QObject {
public:
    OwnerNote(QWidget* dialog, QWidget* owner) : QObject(dialog), owner(owner) {}
    QPointer<QWidget> owner;
};

OwnerNote* NoteOf(const QWidget* dialog)
{
    for (QObject* child : dialog->children())
        if (auto* note = dynamic_cast<OwnerNote*>(child))
            return note;
    return nullptr;
}

bool IsDialogWindow(const QObject* object)
{
    if (!object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget->isWindow() && (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Sheet);
}

void NoteOwner(QWidget* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    if (owner == dialog)
        owner = nullptr;
    if (OwnerNote* note = NoteOf(dialog))
        note->owner = owner;
    else
        new OwnerNote(dialog, owner);
}

void GiveKeyboardToOwner(QWidget* dialog)
{
    // Only a dialog that had the keyboard hands it on: one closed while the
    // person works in another program takes nothing from there.
    if (!dialog->windowHandle() || QGuiApplication::focusWindow() != dialog->windowHandle())
        return;
    const OwnerNote* note = NoteOf(dialog);
    QWidget* owner = note ? note->owner.data() : nullptr;
    if (owner && owner->isVisible() && !owner->isMinimized())
        owner->activateWindow();
}

}  // namespace

bool KvDialogOwnerFocus::eventFilter(QObject* watched, QEvent* event)
{
    // Shown or hidden by the program, not minimised or restored by the
    // window manager.
    const bool byProgram = !event->spontaneous();
    if (byProgram && event->type() == QEvent::Show && IsDialogWindow(watched))
        NoteOwner(static_cast<QWidget*>(watched));
    else if (byProgram && event->type() == QEvent::Hide && IsDialogWindow(watched))
        GiveKeyboardToOwner(static_cast<QWidget*>(watched));
    return false;
}
