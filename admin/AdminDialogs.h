// The modal windows the administration program opens from its main window
// (and the explanation a message link shows), reached through one table:
// each window lives in its own folder and is plugged in by the program's
// main; tests put recorders in their place. A window that is not plugged in
// is reported in a message box when it is asked for.
#pragma once

#include <QString>
#include <functional>

#include "platform/win32/CStringT.h"

class CRuleDescBase;
class CRuleDescContainer;
class CToolsFileSettings;
class QWidget;

struct CAdminDialogs {
    // The rule property sheet for `rule` (mode 0 a new rule, 1 an existing
    // one); it changes the rule itself when the user finishes it, and then
    // returns ID_WIZFINISH; cancelled, it leaves the rule as it was.
    std::function<int(CRuleDescBase& rule, int mode, QWidget* parent)> ruleSheet;
    // The rule tester over the rules in list order.
    std::function<void(const CRuleDescContainer& rules, QWidget* parent)> ruleTester;
    // The footer preview of a rule's two templates (text first, then HTML).
    std::function<void(const CStringA& textPath, const CStringA& htmlPath)> footerPreview;
    // The statistics, log-file and archive settings: each edits a copy of
    // the values and writes them back into `settings` only on OK, for
    // which it returns true.
    std::function<bool(CToolsFileSettings& settings)> statisticsSettings;
    std::function<bool(CToolsFileSettings& settings)> logFilesSettings;
    std::function<bool(CToolsFileSettings& settings)> archiveSettings;
    // The about box.
    std::function<void(QWidget* parent)> aboutBox;
    // The explanation of a criterion a message link shows.
    std::function<void(const QString& text)> criterionMessage;
};

// The table in use (the about box plugged in from the start).
CAdminDialogs& AdminDialogs();

// Logs and shows that the window `name` is not part of this build.
void ReportMissingAdminDialog(const char* name);

// True when `window` is plugged in; otherwise reports it missing.
template <typename Window>
bool IsAdminDialogAvailable(const Window& window, const char* name)
{
    if (window)
        return true;
    ReportMissingAdminDialog(name);
    return false;
}
