// What the directory pickers ask of the directory, without any window: the
// users and groups whose names hold a typed text, and the containers below
// a container. Everything goes through the directory interfaces bound with
// the configured identity; typed text reaches a search filter only escaped,
// so it is always matched as literal text.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/adsi/Iads.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"

namespace AD {

// One directory object as a picker lists it.
struct CADPickerObject {
    CStringW name;       // the cn, or the value the name starts with
    CStringW dn;         // distinguished name
    CStringW adsPath;    // "LDAP://" and the name, without a server
    CStringW className;  // the most specific class ("user", "group", "organizationalUnit")
    CStringW upn;        // userPrincipalName; empty when there is none
    CStringW mail;
};

// The kinds of objects a picker offers.
enum CADPickerKinds : unsigned {
    kPickUsers = 1,
    kPickGroups = 2,
};

// The kinds the object picker's filter flags (ObjectPickerFlags.h) ask for:
// users for the users flags, groups for any of the group flags; flags of
// other kinds of object offer nothing here.
unsigned PickerKindsFromFilters(uint32_t uplevelFilter, uint32_t downlevelFilter);

// The search filter for objects of `kinds` whose cn, display name, account
// name or mail holds `text` (every object of the kinds when it is blank).
CStringW BuildPickerFilter(unsigned kinds, const CStringW& text);

class CADPickerDirectory {
public:
    // Binds the domain's search root. Raises Error::KvExceptionCommon when
    // the directory cannot be bound (`bindFailureText`) or offers no search
    // root (`rootFailureText`), with the directory's own words added.
    CADPickerDirectory(const char* bindFailureText, const char* rootFailureText);

    // The objects of `kinds` whose names hold `text`, ordered by name; at
    // most `limit` of them, `truncated` set when there were more. Raises
    // Error::KvException with the directory's words on a failed search.
    std::vector<CADPickerObject> FindObjects(unsigned kinds, const CStringW& text, size_t limit,
                                             bool& truncated) const;

    // The domain itself, the top of the container tree.
    CADPickerObject Root() const;
    // The containers and organisational units directly below `parent`,
    // ordered by name. Raises Error::KvException on a failed search.
    std::vector<CADPickerObject> ChildContainers(const CADPickerObject& parent) const;

private:
    CComPtr<IDirectorySearch> m_root;
};

}  // namespace AD
