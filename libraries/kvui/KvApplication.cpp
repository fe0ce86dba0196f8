#include "libraries/kvui/KvApplication.h"

#include <unistd.h>

#include "libraries/kvui/KvDialogOwnerFocus.h"
#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvUiServices.h"
#include "libraries/kvui/KvUnclaimedAltKeys.h"

namespace {

// Chromium will not start its sandbox as root: it ends the whole program
// the first time a web view is shown (a footer preview, the footer editor).
// Root is who runs the programs on a mail server (ssh -X root@server), so
// there the web views run without it; the editor started from the
// administration program inherits the setting.
void AllowWebViewsAsRoot()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace

// Before Qt starts threads of its own that may read the environment.
KvApplication::KvApplication(int& argc, char** argv) : QApplication((AllowWebViewsAsRoot(), argc), argv)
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
