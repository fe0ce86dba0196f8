#include "libraries/kvui/KvApplication.h"

#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvUiServices.h"

KvApplication::KvApplication(int& argc, char** argv) : QApplication(argc, argv) { InstallKvMessageBoxHook(); }

KvApplication::~KvApplication() { Platform::SetMessageBoxHook(nullptr); }

bool KvApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    KvGuard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

QString KvMissingDisplayReason()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Platforms that need no display server: offscreen, minimal, vnc...
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "no display: start the program on a desktop or over ssh -X (DISPLAY is not set)";
    return QString();
}
