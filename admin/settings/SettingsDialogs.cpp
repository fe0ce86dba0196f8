/*
 * Hooks the statistics, log-file and archive settings dialogs into the admin dialog table; each
 * runs modally without a parent and hands its values to its save member only when it ends with OK.
 */
#include "admin/settings/SettingsDialogs.h"

#include "admin/AdminDialogs.h"
#include "admin/settings/CDlgLogFilesSettings.h"
#include "admin/settings/CDlgSettingsArchive.h"
#include "admin/settings/CDlgStatsSettings.h"
#include "libraries/kvui/KvUiServices.h"

namespace {

template <typename Dialog>
bool RunSettingsDialog(CToolsFileSettings& settings, void (Dialog::*saveTo)(CToolsFileSettings&) const)
{
    Dialog dialog(settings, nullptr);
    // Any end other than IDOK returns false without calling the save member.
    if (KvUi().RunModal(dialog) != IDOK)
        return false;
    (dialog.*saveTo)(settings);
    return true;
}

}  // namespace

void PlugInSettingsDialogs(CAdminDialogs& dialogs)
{
    dialogs.statisticsSettings = [](CToolsFileSettings& settings) {
        return RunSettingsDialog(settings, &CDlgStatsSettings::SaveTo);
    };
    dialogs.logFilesSettings = [](CToolsFileSettings& settings) {
        return RunSettingsDialog(settings, &CDlgLogFilesSettings::SaveTo);
    };
    dialogs.archiveSettings = [](CToolsFileSettings& settings) {
        return RunSettingsDialog(settings, &CDlgSettingsArchive::SaveToSettings);
    };
}
