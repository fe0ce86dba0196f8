// One administration program per user: the first start listens on a local
// socket named from the program's title and the user's id; a later start
// connects, asks the first to come to the front and ends without a window.
// The socket lies in the user's private runtime folder (XDG_RUNTIME_DIR),
// where no other user can put one of the same name, and only the user may
// connect to it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QWidget;

class AdminSingleInstance : public QObject {
public:
    AdminSingleInstance();
    ~AdminSingleInstance() override;

    // The socket's path for the title (string 228 of the current resources).
    static QString ServerPath(const QString& title);
    // True when a running program took the request to come to the front;
    // false when none runs (a socket a crashed program left is no program).
    static bool ActivateRunning(const QString& title);

    // Answers later starts from now on, calling `activate` for each. False,
    // after logging why, when the socket cannot be made.
    bool Listen(const QString& title, std::function<void()> activate);

private:
    QLocalServer* m_server;
    std::function<void()> m_activate;
};

// Shows the window restored, in front, with the focus.
void ActivateAdminWindow(QWidget* window);
