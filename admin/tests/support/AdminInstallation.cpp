#include "admin/tests/support/AdminInstallation.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

AdminInstallation::AdminInstallation() { Install(KV_BIN_DIR "/KvOrdzAdmin", "KvOrdzAdmin"); }

AdminRun AdminInstallation::RunAdmin(const QStringList& arguments,
                                const std::function<void(QProcessEnvironment&)>& environment) const
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("TMPDIR", m_temp.path());
    if (environment)
        environment(variables);
    QProcess process;
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(FolderPath());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(FolderPath() + "/KvOrdzAdmin", arguments);
    loop.exec();

    AdminRun run;
    run.finished = process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart &&
                   process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ScopedTempFolder::ScopedTempFolder(const QString& folder)
    : m_previous(qgetenv("TMPDIR")), m_wasSet(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", folder.toLocal8Bit());
}

ScopedTempFolder::~ScopedTempFolder()
{
    if (m_wasSet)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}
