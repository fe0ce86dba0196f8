// The application object of the desktop programs: it routes message boxes
// of the base library to the UI seam, keeps Alt keys that no control claims
// from typing (KvUnclaimedAltKeys), gives the keyboard back to the window a
// closed dialog came from (KvDialogOwnerFocus), lets web views run when the
// program runs as root (without Chromium's sandbox), and is the last net for
// exceptions: one that a plain dialog's handler lets escape into the event
// loop is shown like one of a Kv dialog, and the program goes on. It is
// only a net: Qt's widget code does not clean up after an exception that
// crosses it, so handlers still guard themselves (KvGuard, connectGuarded).
#pragma once

#include <QApplication>

class KvApplication : public QApplication {
public:
    KvApplication(int& argc, char** argv);
    ~KvApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Why a window cannot be shown (no display to show it on), or empty when
// one can. A program that gets a reason prints it as one line on standard
// error and exits with 1 before making its application object.
QString KvMissingDisplayReason();
