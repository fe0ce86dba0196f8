// The administration program's run: the language resources, one program per
// user, the switches of a COM local server, and otherwise the main window
// until it closes.
#pragma once

#include "admin/AdminCommandLine.h"

class CKvOrdzAdminApp {
public:
    static constexpr const char* kApplicationName = "Karvelo Ordanza Admin";

    explicit CKvOrdzAdminApp(const AdminCommandLine& commandLine);

    // Everything the run does. Returns false: the process ends afterwards
    // in every case, also when COM started it, since it serves no class.
    bool InitInstance();
    // The process's exit code: 0, or 1 when a registration failed.
    int ExitInstance() const { return m_exitCode; }

private:
    void RunMainWindow(const QString& title);

    AdminCommandLine m_commandLine;
    int m_exitCode = 0;
};
