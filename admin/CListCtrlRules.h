// The rule list of the main window: one row per rule in processing order.
// Column 0 shows the rule's own enabled flag as a picture, and a click on
// it (or Space on the current row) switches that flag in the rule object and
// tells the main window (after the click has been handled); column 1 shows
// the rule's name. The rows
// hold the rules without owning them; the headings do not react to clicks.
#pragma once

#include <functional>
#include <vector>

#include "libraries/kvui/KvListCtrl.h"

class CRuleDescBase;
class CSettingsRules;

class CListCtrlRules : public KvListCtrl {
public:
    static constexpr int kCheckColumnWidth = 60;
    static constexpr int kNameColumnWidth = 200;

    explicit CListCtrlRules(QWidget* parent = nullptr);

    // Columns "Aktywna" and "Nazwa reguły", single selection, the pictures.
    void InitColumns();
    // Appends one row per rule of the settings, in their order.
    void FillFromRules(const CSettingsRules& settings);

    // The row's rule, or null.
    CRuleDescBase* GetRule(int row) const;
    // False for a row without a rule.
    bool IsRuleEnabled(int row) const;
    void ToggleRuleEnabled(int row);
    int GetActiveCount() const;
    // Exchanges the rows' contents; afterwards `a` is selected and current,
    // `b` is not.
    void SwapRows(int a, int b) override;
    // Column 0 inserts a row at `row` and returns its index; another column
    // sets that column's text (and the rule and image when given).
    int SetItemEx(int row, int column, const QString& text, CRuleDescBase* rule = nullptr, int image = -1);
    // The only selected row and the current one.
    void SelectRow(int row);

    // Called, queued, after a click or Space switched a rule.
    void SetCheckChangedHandler(std::function<void()> handler) { m_checkChanged = std::move(handler); }
    // Called after a double click, on a row or below the rows.
    void SetDoubleClickHandler(std::function<void()> handler) { m_doubleClicked = std::move(handler); }

protected:
    // A click below the rows leaves no row selected.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Space switches the current row's rule, as a click on its check box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Switches the row's rule, repaints and tells the window once this
    // input has been handled.
    void SwitchRule(int row);

    std::function<void()> m_checkChanged;
    std::function<void()> m_doubleClicked;
};
