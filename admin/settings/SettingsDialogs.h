// The main window's statistics, log-file and archive settings: each runs
// modally (without a parent) on a copy of its values, which are written
// back into the main window's tool settings only when it ends with OK.
#pragma once

struct CAdminDialogs;

void PlugInSettingsDialogs(CAdminDialogs& dialogs);
