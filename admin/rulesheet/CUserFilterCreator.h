// Makes the new user filters of one Add command: the visited filter only
// names the kind. E-mail kinds, organisational units and property filters
// are made through their editing window (kept only when it ended with OK,
// and a property filter only with a criterion); directory users and groups
// come from the object picker, one filter per object picked; internal and
// external users need no window.
#pragma once

#include <vector>

#include "admin/rulesheet/UserFilterDispatch.h"
#include "base/CRefCountPtr.h"
#include "rules/IUserFilter.h"

class QWidget;

class CUserFilterCreator : public IUserFilterVisitor {
public:
    // `area`: the parent of the windows.
    explicit CUserFilterCreator(QWidget* area) : m_area(area) {}
    ~CUserFilterCreator() override = default;

    void Visit(CUserFilterRecipientsSmtpAddress& filter) override;
    void Visit(CUserFilterSmtpAddress& filter) override;
    void Visit(CUserFilterOrganizationalUnit& filter) override;
    void Visit(CUserFilterAdUser& filter) override;
    void Visit(CUserFilterAdGroup& filter) override;
    void Visit(CUserFilterAdProperty& filter) override;
    void Visit(CUserFilterExternalUser& filter) override;
    void Visit(CUserFilterInternalUser& filter) override;

    // Appends the new filters, in the order they were made.
    void GetFilters(std::vector<CRefCountPtr<IUserFilter>>& filters) const;

private:
    // A new filter of the kind, kept when its editing window ended with OK.
    template <typename Kind>
    CRefCountPtr<Kind> CreateEdited();
    template <typename Kind>
    void CreatePicked(bool groups);

    QWidget* m_area;
    std::vector<CRefCountPtr<IUserFilter>> m_results;
};
