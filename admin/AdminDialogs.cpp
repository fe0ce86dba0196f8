/*
 * Holds the process's single table of dialog functions and reports a requested dialog that is not
 * plugged in, both in the log and in a message box.
 */
#include "admin/AdminDialogs.h"

#include "admin/CDlgAboutBox.h"
#include "libraries/kvui/KvUiLog.h"
#include "libraries/kvui/KvUiServices.h"

CAdminDialogs& AdminDialogs()
{
    static CAdminDialogs dialogs = [] {
        CAdminDialogs made;
        made.aboutBox = [](QWidget* parent) {
            CDlgAboutBox box(parent);
            box.exec();
        };
        return made;
    }();
    return dialogs;
}

void ReportMissingAdminDialog(const char* name)
{
    const QString text = QString("%1 is not part of this build.").arg(QString::fromUtf8(name));
    KvUiLogError(text);
    KvMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
