// KvOrdzAdmin: the administration program. Without a display it says so in
// one line and ends with 1; the switches of a COM local server need none.
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "admin/AdminDialogs.h"
#include "admin/CKvOrdzAdminApp.h"
#include "admin/preview/CDlgDisclaimerPreview.h"
#include "admin/preview/CExplorer.h"
#include "admin/preview/UserPicker.h"
#include "admin/rulesheet/RuleSheetDialogs.h"
#include "admin/settings/SettingsDialogs.h"
#include "admin/tester/CDlgTestRules.h"
#include "admin/userfilters/CADObjectPicker.h"
#include "admin/userfilters/CDlgWrongCritMsg.h"
#include "libraries/kvui/KvApplication.h"

namespace {

// The windows that live in folders of their own, one line each.
void PlugInDialogs(CAdminDialogs& dialogs)
{
    CExplorer::Install();
    dialogs.ruleTester = [](const CRuleDescContainer& rules, QWidget* parent) {
        CDlgTestRules(rules, parent).exec();
    };
    dialogs.footerPreview = [](const CStringA& textPath, const CStringA& htmlPath) {
        CDlgDisclaimerPreview(textPath, htmlPath, nullptr).exec();
    };
    dialogs.criterionMessage = ShowCriterionMessage;
    SetUserPicker(PickDirectoryUsers);
    PlugInSettingsDialogs(dialogs);
    PlugInRuleSheet(dialogs);
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const AdminCommandLine commandLine = ParseAdminCommandLine(arguments);

    std::unique_ptr<QCoreApplication> application;
    if (commandLine.ShowsWindow()) {
        const QString reason = KvMissingDisplayReason();
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "KvOrdzAdmin: %s\n", reason.toLocal8Bit().constData());
            return 1;
        }
        application = std::make_unique<KvApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    PlugInDialogs(AdminDialogs());
    CKvOrdzAdminApp app(commandLine);
    app.InitInstance();
    return app.ExitInstance();
}
