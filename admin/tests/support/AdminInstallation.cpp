/*
 * Starts the installed program as a child process in the test folder, with its own
 * XDG_RUNTIME_DIR, and collects its exit code and stderr. ScopedRuntimeFolder points this process
 * at a runtime folder for the same time span and restores the old variable afterwards.
 */
#include "admin/tests/support/AdminInstallation.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

AdminInstallation::AdminInstallation() { Install(KV_BIN_DIR "/KvOrdzAdmin", "KvOrdzAdmin"); }

AdminRun AdminInstallation::RunAdmin(const QStringList& arguments,
                                const std::function<void(QProcessEnvironment&)>& environment) const
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // The runtime folder is set before the caller's callback runs, so the callback can still
    // change it or remove other variables.
    variables.insert("XDG_RUNTIME_DIR", m_runtime.path());
    if (environment)
        environment(variables);
    QProcess process;
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(FolderPath());
    QEventLoop loop;
    // The loop quits on the first of three events: the process finishing, an error such as a
    // failed start, or the 60-second timer.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(FolderPath() + "/KvOrdzAdmin", arguments);
    loop.exec();

    AdminRun run;
    // The run counts as finished only if the process stopped, had actually started, and exited
    // normally. A crash or a timeout leaves finished false, so the process is killed and exitCode
    // stays -1.
    run.finished = process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart &&
                   process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    // stderr is read after a kill as well, so a failed run still reports what it printed.
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ScopedRuntimeFolder::ScopedRuntimeFolder(const QString& folder)
    : m_previous(qgetenv("XDG_RUNTIME_DIR")), m_wasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
{
    qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
}

ScopedRuntimeFolder::~ScopedRuntimeFolder()
{
    if (m_wasSet)
        qputenv("XDG_RUNTIME_DIR", m_previous);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}
