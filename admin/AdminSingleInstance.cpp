#include "admin/AdminSingleInstance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include "libraries/kvui/KvUiLog.h"

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kActivated[] = "activated\n";
// How long a later start waits for the running program to connect and to
// answer; the answer only keeps the later start from ending before the
// running one read the request.
constexpr int kWaitMs = 5000;

}  // namespace

AdminSingleInstance::AdminSingleInstance() : m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
}

AdminSingleInstance::~AdminSingleInstance() = default;

QString AdminSingleInstance::ServerPath(const QString& title)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QString("/%1-%2").arg(title).arg(getuid());
}

bool AdminSingleInstance::ActivateRunning(const QString& title)
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath(title));
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kWaitMs);
    // The running program is there whether or not its answer arrives.
    socket.waitForReadyRead(kWaitMs);
    return true;
}

bool AdminSingleInstance::Listen(const QString& title, std::function<void()> activate)
{
    m_activate = std::move(activate);
    const QString name = ServerPath(title);
    // Nobody answered on the name: what is there is left from a crash.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        KvUiLogError(QString("Another start of the program cannot find this one: %1").arg(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kActivate && m_activate) {
                    m_activate();
                    socket->write(kActivated);
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

void ActivateAdminWindow(QWidget* window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}
