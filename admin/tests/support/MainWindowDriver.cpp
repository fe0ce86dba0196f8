/*
 * Free helpers for driving the main window and the rule list. Commands are looked up in the main
 * menu, then on the toolbar, then in the add menu, and an item that is missing or disabled counts
 * as not run. The cell helpers turn a row and a column into viewport points. SheetRecorder
 * replaces the rule sheet entry in a dialog table.
 */
#include "admin/tests/support/MainWindowDriver.h"

#include <QAction>
#include <QHeaderView>
#include <QTest>

#include "admin/AdminDialogs.h"
#include "admin/CListCtrlRules.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvToolBar2.h"

namespace {

QAction* CommandItem(CDlgMain& window, int command)
{
    if (QAction* action = window.MainMenu()->FindCommand(command))
        return action;
    if (QAction* action = window.ToolBar()->CommandAction(command))
        return action;
    return window.AddMenu()->FindCommand(command);
}

}  // namespace

bool IsCommandEnabled(CDlgMain& window, int command)
{
    const QAction* action = CommandItem(window, command);
    // A command found nowhere reads as disabled.
    return action && action->isEnabled();
}

bool Trigger(CDlgMain& window, int command)
{
    QAction* action = CommandItem(window, command);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

QPoint CellCentre(const CListCtrlRules& list, int row, int column)
{
    const QRect rowRect = list.visualItemRect(list.topLevelItem(row));
    // x is the heading section's viewport position plus half the column width, and y is the row's
    // vertical centre.
    return {list.header()->sectionViewportPosition(column) + list.columnWidth(column) / 2, rowRect.center().y()};
}

void ClickCell(CListCtrlRules& list, int row, int column)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(list, row, column));
}

QStringList RowNames(const CListCtrlRules& list)
{
    QStringList names;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        names << list.topLevelItem(row)->text(1);
    return names;
}

QString RowFlags(const CListCtrlRules& list)
{
    QString flags;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        flags += list.IsRuleEnabled(row) ? '1' : '0';
    return flags;
}

int SelectedRow(const CListCtrlRules& list)
{
    const std::vector<int> selected = list.GetSelectedItems();
    // Exactly one selected row gives its index. Any other count gives -count-1, for example -1 for
    // none and -3 for two.
    return selected.size() == 1 ? selected.front() : -static_cast<int>(selected.size()) - 1;
}

// By default every run finishes, and it names the rule "New rule".
SheetRecorder::SheetRecorder(CAdminDialogs& dialogs) : result(ID_WIZFINISH), newName("New rule")
{
    // The lambda captures this, so the recorder has to outlive every use of the dialog table's
    // ruleSheet.
    dialogs.ruleSheet = [this](CRuleDescBase& rule, int mode, QWidget* parent) {
        runs.push_back({&rule, mode, parent});
        if (result == ID_WIZFINISH) {
            rule.SetName(newName);
            // Template paths are set only on disclaimer rules and only when they are non-empty. A
            // cancelled run is recorded, but its rule stays as it was.
            auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule);
            if (footer && !textTemplate.IsEmpty())
                footer->SetTextTemplatePath(textTemplate);
            if (footer && !htmlTemplate.IsEmpty())
                footer->SetHtmlTemplatePath(htmlTemplate);
        }
        return result;
    };
}
