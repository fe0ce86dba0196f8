#include "libraries/kvui/KvApplication.h"

#include "libraries/kvui/KvDialogOwnerFocus.h"
#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvUiServices.h"
#include "libraries/kvui/KvUnclaimedAltKeys.h"

KvApplication::KvApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InstallKvMessageBoxHook();
    // First, so that it sees a key after every filter the windows add.
    installEventFilter(new KvUnclaimedAltKeys(this));
    installEventFilter(new KvDialogOwnerFocus(this));
}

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
