// Driving the main window as a user would: commands through their menu
// item, toolbar button or template item (a disabled one does nothing),
// clicks on the rule list's cells, and a recorder in place of the rule
// property sheet.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

#include "admin/CDlgMain.h"

struct CAdminDialogs;
class CListCtrlRules;

// True when the command's item was there and enabled (and so ran).
bool Trigger(CDlgMain& window, int command);
bool IsCommandEnabled(CDlgMain& window, int command);

// The middle of a cell of the rule list, in its viewport.
QPoint CellCentre(const CListCtrlRules& list, int row, int column);
void ClickCell(CListCtrlRules& list, int row, int column);

QStringList RowNames(const CListCtrlRules& list);
// "1" for an enabled row, "0" for a disabled one.
QString RowFlags(const CListCtrlRules& list);
int SelectedRow(const CListCtrlRules& list);

// Stands in for the rule property sheet: records each run and finishes
// it (naming the rule) or cancels it.
class SheetRecorder {
public:
    struct Run {
        CRuleDescBase* rule;
        int mode;
        QWidget* parent;
    };

    explicit SheetRecorder(CAdminDialogs& dialogs);

    std::vector<Run> runs;
    int result;        // ID_WIZFINISH or IDCANCEL
    CStringA newName;  // given to the rule when finished
    CStringA textTemplate;
    CStringA htmlTemplate;
};
