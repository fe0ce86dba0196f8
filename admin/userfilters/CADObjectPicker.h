// The directory object picker: users or groups (or both), one or several,
// chosen from the configured directory in a search window of this program.
// Each chosen object comes back with its name, ADsPath ("LDAP://" and its
// distinguished name, no server, so that stored rules do not depend on one),
// class and user principal name.
#pragma once

#include <cstdint>
#include <vector>

#include "admin/userfilters/ObjectPickerFlags.h"
#include "platform/win32/CStringT.h"

class QWidget;

namespace AD {

struct CADPickerObject;

class CADObjectPicker {
public:
    // Narrow text in the ANSI code page, empty when constructed.
    struct SSelectionItem {
        CStringA name;
        CStringA adsPath;
        CStringA className;
        CStringA upn;
    };

    CADObjectPicker() = default;
    virtual ~CADObjectPicker() = default;

    // Each takes effect at the next Show.
    void SetMultiSelect(bool multiSelect) { m_multiSelect = multiSelect; }
    void SetUplevelFilter(uint32_t flags) { m_uplevelFilter = flags; }
    void SetDownlevelFilter(uint32_t flags) { m_downlevelFilter = flags; }
    // Kept for callers that set it: the configured domain is the one place
    // this picker looks.
    void SetScopeTypes(uint32_t flags) { m_scopeTypes = flags; }

    // True when the person chose with OK (the selection may still be
    // empty), false when they cancelled. Raises Error::KvExceptionCommon
    // when the directory cannot be bound or offers no search root.
    bool Show(QWidget* parent);
    // Appends copies of the chosen objects, in the picker's order.
    void GetSelection(std::vector<SSelectionItem>& items) const;

private:
    void ReadSelection(const std::vector<CADPickerObject>& chosen);

    bool m_multiSelect = true;
    uint32_t m_uplevelFilter = DSOP_FILTER_USERS;
    uint32_t m_downlevelFilter = DSOP_DOWNLEVEL_FILTER_USERS;
    uint32_t m_scopeTypes = DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN | DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN;
    std::vector<SSelectionItem> m_selection;
};

}  // namespace AD

// The user picker the footer preview and the rule tester reach through
// their seam (SetUserPicker): users, several at once, by ADsPath.
bool PickDirectoryUsers(QWidget* parent, std::vector<CStringA>& adsPaths);

// Users (or groups), one or several, chosen in the picker: appends each
// one's ADsPath. False when the person cancelled.
bool PickDirectoryObjects(QWidget* parent, bool groups, bool multiSelect, std::vector<CStringA>& adsPaths);
