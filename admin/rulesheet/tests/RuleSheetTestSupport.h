// What the rule wizard's tests share: the wizard opened on a rule of the
// test, its buttons and pages, template files in the program folder, and
// answering the object picker.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <initializer_list>
#include <memory>

#include "admin/rulesheet/CPropSheetRule.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "base/CRefCountPtr.h"
#include "rules/CRuleDescDisclaimer.h"

class CDlgUsersSelectionArea;

class RuleSheetTest : public AdminFixture {
protected:
    // The wizard on m_rule, shown on its first page.
    CPropSheetRule& Open(unsigned mode = CPropSheetRule::kNewRule);
    CPropSheetRule& Sheet() const { return *m_active; }
    // Clicks a wizard button (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL).
    void Press(int button) const;
    bool IsButtonUsable(int button) const;
    // Next until the page at `index` shows.
    void GoToPage(int index) const;
    template <typename Page>
    Page& ThePage() const
    {
        Page* page = nullptr;
        m_active->GetPage(page);
        return *page;
    }

    // Writes a file of the program folder; returns its path.
    CStringA WriteFile(const QString& name, const QByteArray& bytes) const;
    CStringA PathOf(const QString& name) const;

    CRefCountPtr<CRuleDescDisclaimer> m_rule{new CRuleDescDisclaimer};
    std::unique_ptr<CPropSheetRule> m_sheet;
    // The wizard the helpers drive: the one opened, or one a modal handler
    // got.
    CPropSheetRule* m_active = nullptr;
};

// A filter list of new filters.
CUserFiltersCollection Filters(std::initializer_list<IUserFilter*> filters);

// Template bytes: UTF-16LE with byte-order mark, and ANSI text.
QByteArray Utf16Template(const char* ascii);
QByteArray AnsiTemplate(const char* ascii);

// Answers the object picker: searches `text`, clicks the rows named
// `chosen`, OK. For use inside a modal handler.
void PickObjects(QDialog& picker, const QString& text, const QStringList& chosen);
// The texts of an area's rows.
QStringList RowTexts(const CDlgUsersSelectionArea& area);
int SelectedRowOf(const CDlgUsersSelectionArea& area);
