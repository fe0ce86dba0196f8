/*
 * Helpers that drive the object picker's window through the scripted UI, plus a name comparison
 * for assertions. RunObjectPicker installs a modal handler that searches, records the caption and
 * list, clicks rows and presses OK or Cancel. It clears the handler once Show returns and then
 * reads the picker's selection.
 */
#include "admin/userfilters/tests/PickerTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/userfilters/CDlgObjectPicker.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "rules/ad/CADDistingushedName.h"

namespace UserFiltersTest {

::testing::AssertionResult SameObject(const CStringA& actual, const CStringA& expected)
{
    const bool samePrefix = actual.Left(7) == "LDAP://" || expected.Left(7) != "LDAP://";
    if (samePrefix && AD::CADDistingushedName(actual) == AD::CADDistingushedName(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.GetString() << " names no " << expected.GetString();
}

QStringList ListedNames(const QDialog& picker)
{
    QStringList names;
    const KvListCtrl* list = KvFindControl<KvListCtrl>(&picker, CDlgObjectPicker::kResults);
    // A missing result list gives an empty name list instead of a crash.
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void ClickRows(const QDialog& picker, const QStringList& names)
{
    KvListCtrl* list = KvFindControl<KvListCtrl>(&picker, CDlgObjectPicker::kResults);
    // Clears any earlier selection first, so only the named rows end up selected. Ctrl on each
    // click adds rows in the order the names are given, not in list order.
    list->clearSelection();
    for (const QString& name : names)
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  list->visualItemRect(list->topLevelItem(i)).center());
}

void Search(const QDialog& picker, const QString& text)
{
    // Sets the text, then presses Find, so an empty text searches for everything.
    KvFindControl<QLineEdit>(&picker, CDlgObjectPicker::kSearchText)->setText(text);
    KvFindControl<QPushButton>(&picker, CDlgObjectPicker::kFind)->click();
}

PickerRun RunObjectPicker(AD::CADObjectPicker& picker, const QString& text, const QStringList& chosen, bool ok)
{
    PickerRun run;
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        run.caption = dialog.windowTitle();
        Search(dialog, text);
        run.listed = ListedNames(dialog);
        ClickRows(dialog, chosen);
        KvFindControl<QPushButton>(&dialog, ok ? IDOK : IDCANCEL)->click();
    };
    run.confirmed = picker.Show(nullptr);
    // Cleared right after Show, so a later Show in the same test does not replay this script.
    KvTestUi().modalHandler = nullptr;
    // Read after the window has closed, so the selection reflects how the run ended.
    picker.GetSelection(run.selection);
    return run;
}

}  // namespace UserFiltersTest
