// When a dialog or message box that holds the keyboard closes, the window
// it came from gets the keyboard back, whatever the window manager does.
// Many managers give it back to a dialog's parent; others (twm) leave it
// nowhere, and the window would take no key until clicked.
#pragma once

#include <QObject>

// Installed on the application. The window a dialog came from is its
// parent's window, or for one without a parent the window that was active
// when it opened.
class KvDialogOwnerFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
