// Changes one user filter in place through the window of its kind: the
// e-mail address dialogs, the container picker for an organisational unit,
// the object picker (one object) for a directory user or group, the
// criteria dialog for a property filter. Internal and external users have
// nothing to change. A cancelled window changes nothing.
#pragma once

#include "admin/rulesheet/UserFilterDispatch.h"

class CUserFilterDistinguishedName;
class QWidget;

class CUserFilterEditor : public IUserFilterVisitor {
public:
    // `area`: the parent of the windows.
    explicit CUserFilterEditor(QWidget* area) : m_area(area) {}
    ~CUserFilterEditor() override = default;

    void Visit(CUserFilterRecipientsSmtpAddress& filter) override;
    void Visit(CUserFilterSmtpAddress& filter) override;
    void Visit(CUserFilterOrganizationalUnit& filter) override;
    void Visit(CUserFilterAdUser& filter) override;
    void Visit(CUserFilterAdGroup& filter) override;
    void Visit(CUserFilterAdProperty& filter) override;
    void Visit(CUserFilterExternalUser&) override {}
    void Visit(CUserFilterInternalUser&) override {}

    // True when the visited filter was changed.
    bool IsChanged() const { return m_changed; }

private:
    // The object picker for one user or group, whose ADsPath becomes the
    // filter's name.
    void PickObject(CUserFilterDistinguishedName& filter, bool groups);

    QWidget* m_area;
    bool m_changed = false;
};
