// Group membership: through nested groups at any depth (each group walked
// once, so cycles end) and through the user's primary group, which the
// directory does not list among the members.
#pragma once

#include <set>

#include "base/KvException.h"
#include "platform/adsi/Iads.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

namespace AD {

// Whether a failure code says that the directory could not be read
// (unreachable, timed out, refused, unreadable) rather than answering about
// the object (no such object, a bad name, not a group).
bool IsDirectoryFailure(HRESULT hr);

// Raised when the directory cannot be read in the middle of a membership
// test: then nobody can say whether the user belongs to the group.
class DirectoryUnavailableError : public Error::KvExceptionCommon {
public:
    using Error::KvExceptionCommon::KvExceptionCommon;
};

class KvAdsGroup {
public:
    KvAdsGroup();
    KvAdsGroup(const KvAdsGroup& other);
    KvAdsGroup& operator=(const KvAdsGroup& other);
    virtual ~KvAdsGroup();

    bool IsOpen() const { return m_group != nullptr; }
    // Holds the object as a group; null when it is not one.
    void Attach(IADs* object);

    // Whether the user (by distinguished name) belongs to the group. A group
    // or member that is not there, or is not what it should be, ends in
    // false; a directory that cannot be read raises DirectoryUnavailableError.
    bool IsMember(const CStringA& userDn) const;

    // The ADsPaths of the groups walked in one test, compared exactly.
    using VisitedSet = std::set<CStringA>;

    // The user's primary group, looked up once per test on first need. A
    // lookup that fails leaves it unknown: no group is then the primary one.
    class PrimaryGroup {
    public:
        explicit PrimaryGroup(const CStringA& userDn) : m_userDn(userDn) {}
        bool Is(const CStringA& group);

    private:
        CStringA m_userDn;
        bool m_looked = false;
        CStringA m_dn;
    };

    // The walk of IsMember below one group: users listed in it, then nested
    // groups not walked yet (their members, then whether they are the user's
    // primary group). A nested group that is not there counts as not
    // holding the user; the walk goes on with the next member. A directory
    // that cannot be read raises DirectoryUnavailableError.
    static bool IsNestedMember(const CStringA& groupPath, const CStringA& userDn, PrimaryGroup& primary,
                               VisitedSet& visited);
    // Whether the group (an ADsPath or a name) is the user's primary group.
    // Raises Error::KvException when that cannot be found out.
    static bool IsUserPrimaryGroup(const CStringA& group, const CStringA& userDn);
    // The distinguished name of the user's primary group (the user's
    // objectSid and primaryGroupID, then the group opened by SID). Raises
    // Error::KvException.
    static CStringA GetUserPrimaryGroupDn(const CStringA& userDn);

private:
    CComPtr<IADsGroup> m_group;
};

// Opens the group at `path` (an ADsPath). A failure code is returned as it
// is; success without an object gives E_FAIL. `group` is left without
// interface when the object is not a group.
HRESULT OpenAdsGroup(const char16_t* path, KvAdsGroup& group);

// The standard text form of a binary SID ("S-1-5-21-...-1104"); empty when
// the bytes are not a SID.
CStringA SidToString(const BYTE* sid, DWORD size);

// The distinguished name an ADsPath names (scheme and server dropped, "\/"
// undone); a plain name is returned as it is.
CStringA AdsPathToDn(const CStringA& path);
// A name as the DN part of an ADsPath: every '/' written "\/".
CStringA DnToAdsPathPart(const CStringA& dn);

}  // namespace AD
