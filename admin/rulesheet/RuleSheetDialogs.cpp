/*
 * Registers in the dialog table a function that runs the rule wizard modally on the given rule,
 * casting the mode to unsigned, and returns the dialog's result.
 */
#include "admin/rulesheet/RuleSheetDialogs.h"

#include "admin/AdminDialogs.h"
#include "admin/rulesheet/CPropSheetRule.h"
#include "libraries/kvui/KvUiServices.h"

void PlugInRuleSheet(CAdminDialogs& dialogs)
{
    dialogs.ruleSheet = [](CRuleDescBase& rule, int mode, QWidget* parent) {
        CPropSheetRule sheet(&rule, static_cast<unsigned>(mode), parent);
        return KvUi().RunModal(sheet);
    };
}
