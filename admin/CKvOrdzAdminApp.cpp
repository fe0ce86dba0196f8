/*
 * Runs the administration program once from its parsed command line. The resource packs and
 * language strings load first, because the title used to find a running copy comes from them. The
 * program then hands off to a copy already running, or updates the registry entries of the COM
 * application identifier, or shows the main window until it closes. A failed registration shows
 * only as a logged error and as the exit code that ExitInstance returns.
 */
#include "admin/CKvOrdzAdminApp.h"

#include <QApplication>

#include "admin/AdminResourceIds.h"
#include "admin/AdminSingleInstance.h"
#include "admin/CDlgMain.h"
#include "admin/CKvOrdzAdminModule.h"
#include "libraries/kvui/CLanguageResources.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "platform/win32/ErrorText.h"

CKvOrdzAdminApp::CKvOrdzAdminApp(const AdminCommandLine& commandLine) : m_commandLine(commandLine) {}

bool CKvOrdzAdminApp::InitInstance()
{
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    CLanguageResources::GetInstance().Load();
    const QString title = KvString(IDS_TITLE);
    // The check comes before the switch, so when another copy is found this process does nothing
    // else, not even the registration switches.
    if (AdminSingleInstance::ActivateRunning(title))
        return false;

    using Action = AdminCommandLine::Action;
    switch (m_commandLine.action) {
    case Action::Embedding:
        // No class to serve: a COM client can never ask this program for anything.
        return false;
    case Action::Register:
    case Action::Unregister: {
        const bool doRegister = m_commandLine.action == Action::Register;
        const HRESULT hr = CKvOrdzAdminModule().UpdateRegistryAppId(doRegister, m_commandLine.perUser);
        if (FAILED(hr)) {
            // The code prints as eight zero-padded hex digits: for example, a code of 0x5 prints
            // as 00000005.
            KvUiLogError(QString("%1 of the application identifier failed: %2 (0x%3)")
                             .arg(doRegister ? "Registration" : "Unregistration")
                             .arg(QString::fromStdString(Platform::GetSystemMessageText(static_cast<DWORD>(hr)))
                                      .trimmed())
                             .arg(static_cast<DWORD>(hr), 8, 16, QChar('0')));
            // Only a failed registration or unregistration changes the exit code from 0.
            m_exitCode = 1;
        }
        return false;
    }
    case Action::Run:
        RunMainWindow(title);
        return false;
    }
    return false;
}

void CKvOrdzAdminApp::RunMainWindow(const QString& title)
{
    // The caption of message boxes without one of their own.
    QCoreApplication::setApplicationName(kApplicationName);
    QApplication::setWindowIcon(KvResourceStore::Instance().Icon(IDI_PROGRAM));
    CDlgMain window;
    AdminSingleInstance instance;
    // The listener is set up before exec, which blocks until the window closes. The lambda holds
    // `window` by reference, which stays valid because `instance`, declared later, is destroyed
    // first.
    instance.Listen(title, [&window] { ActivateAdminWindow(&window); });
    window.exec();
}
