// Plugs the rule wizard into the administration program's dialog table.
#pragma once

struct CAdminDialogs;

void PlugInRuleSheet(CAdminDialogs& dialogs);
