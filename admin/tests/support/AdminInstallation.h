// The administration program in an installation folder of a test (beside
// the build's KvSmtpSvc and shared libraries, so its registry.reg and
// settings.dat are the folder's), run as a process with a runtime folder of
// its own, where the socket of a running program lies.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/smtpsvc/tests/support/TestInstallation.h"

struct AdminRun {
    bool finished = false;
    int exitCode = -1;
    QString err;
};

class AdminInstallation : public SmtpSvcTest::TestInstallation {
public:
    AdminInstallation();

    QString FolderPath() const { return QString::fromStdString(Folder()); }
    // The runtime folder the program's runs get (XDG_RUNTIME_DIR).
    QString RuntimeFolder() const { return m_runtime.path(); }

    // Runs KvOrdzAdmin (Run runs KvSmtpSvc) with `arguments` and the test's environment changed by
    // `environment`, and serves this process's events until it ends (a
    // minute at most: a program that shows its window never ends).
    AdminRun RunAdmin(const QStringList& arguments,
                 const std::function<void(QProcessEnvironment&)>& environment = nullptr) const;

private:
    QTemporaryDir m_runtime;
};

// Points this process's runtime folder (XDG_RUNTIME_DIR) at `folder` while
// it lives.
class ScopedRuntimeFolder {
public:
    explicit ScopedRuntimeFolder(const QString& folder);
    ~ScopedRuntimeFolder();

private:
    QByteArray m_previous;
    bool m_wasSet;
};
