// A list of user filters with Add (a menu of the filter kinds), Remove and
// Edit, shown inside a page of the rule wizard. The area's collection holds
// the same filter objects as the page's: editing changes a filter in place,
// adding and removing change only the area's list. Internal and external
// users may appear once in a list; their kinds can be left out of the menu.
#pragma once

#include <QWidget>
#include <set>

#include "base/CRefCountPtr.h"
#include "libraries/kvui/KvWindowT.h"
#include "rules/CUserFiltersCollection.h"

class KvListCtrl;

class CDlgUsersSelectionArea : public KvWindowT<QWidget> {
public:
    static constexpr int kTemplateId = 143;
    enum ControlId { kList = 1038, kAdd = 1019, kRemove = 1020, kEdit = 1041 };
    // The Add menu's commands (menu 144).
    enum Command {
        kCmdEmail = 32775,
        kCmdOrganizationalUnit = 32777,
        kCmdAdUser = 32778,
        kCmdAdGroup = 32779,
        kCmdAdProperty = 32782,
        kCmdExternalUsers = 32999,
        kCmdInternalUsers = 33000,
    };

    explicit CDlgUsersSelectionArea(QWidget* parent = nullptr);
    ~CDlgUsersSelectionArea() override;

    // Takes the filters (the same objects), fills the list, selects the
    // first row and shows the area in `parent`.
    bool Create(QWidget* parent, const CUserFiltersCollection& filters);
    // Leaves the kind's command out of the Add menu (e-mail: 1000 for
    // either e-mail kind).
    void ExcludeFilterType(int typeId) { m_excluded.insert(typeId); }
    // The list's filters, in list order.
    CUserFiltersCollection GetFilters() const { return m_filters; }
    // True when a row holds a filter of the same type id.
    bool ContainsFilterType(const IUserFilter& filter) const;

    virtual void OnAdd();
    virtual void OnEdit();
    void OnRemove();
    // On empty space (row -1) Add, on a row Edit.
    void OnListDblClk(int row);
    void UpdateButtons();

    // A filter of the command's kind (null for any other command); it only
    // names the kind for the filter creator.
    virtual CRefCountPtr<IUserFilter> CreateFilterForCommand(int command) const;

    KvListCtrl* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int AppendRow(IUserFilter* filter, const QString& label);
    IUserFilter* FilterAt(int row) const;
    void SelectRow(int row);

    std::set<int> m_excluded;
    CUserFiltersCollection m_filters;
    KvListCtrl* m_list;
};

// The area of recipient lists: its "E-mail" command makes the recipient
// e-mail filter.
class CDlgRecipientsSelectionArea : public CDlgUsersSelectionArea {
public:
    using CDlgUsersSelectionArea::CDlgUsersSelectionArea;

    CRefCountPtr<IUserFilter> CreateFilterForCommand(int command) const override;
};
