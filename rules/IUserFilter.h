// A sender or recipient criterion of a footer rule, and the matching
// protocol every kind follows. Kinds are stored as typed records:
//
//   1000 CUserFilterSmtpAddress            1005 CUserFilterAdProperty
//   1001 CUserFilterOrganizationalUnit     1006 CUserFilterRecipientsSmtpAddress
//   1002 CUserFilterAdUser                 1007 CUserFilterExternalUser
//   1003 CUserFilterAdGroup                1008 CUserFilterInternalUser
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/CRuleSelectionTrackItemNode.h"
#include "sink/ServiceInterfaces.h"

class KvMemoryArchive;
namespace AD {
class CUserAdData;
}

enum UserFilterTypeId : int {
    kUserFilterSmtpAddress = 1000,
    kUserFilterOrganizationalUnit = 1001,
    kUserFilterAdUser = 1002,
    kUserFilterAdGroup = 1003,
    kUserFilterAdProperty = 1005,
    kUserFilterRecipientsSmtpAddress = 1006,
    kUserFilterExternalUser = 1007,
    kUserFilterInternalUser = 1008,
};

class IUserFilter : public CRefCountedT<FreeThreadedModel> {
public:
    ~IUserFilter() override = default;

    virtual int GetTypeId() const = 0;
    // The kind's record, without the type id (that is the collection's).
    virtual void Save(KvMemoryArchive& archive) const = 0;
    virtual void Load(KvMemoryArchive& archive) = 0;
    // A new filter with the same settings, not yet referenced.
    virtual IUserFilter* Clone() const = 0;
    virtual CStringA GetDescription() const = 0;
    // Whether `user` belongs to the set. Adds one child node with the
    // filter's lines to `trace` (when given), also when the test throws.
    // `cache` and `log` are only passed on to the user record's Load.
    virtual bool Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
                       CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const = 0;
    // A collection should hold at most one filter of this kind.
    virtual bool IsSingleInstance() const { return false; }
    // The kind has settings an editor can change.
    virtual bool IsEditable() const { return true; }
    // Position of the kind in the alphabetical list of kind names.
    virtual int GetKindIndex() const = 0;
};

// Runs `test(item)` (returning bool) under the matching protocol: the lines
// it adds to `item` become a new last child of `trace`, also when it throws
// (the exception then goes on unchanged). Without a trace the lines are
// dropped.
template <class Test>
bool MatchWithTrace(const CRefCountPtr<CRuleSelectionTrackItemNode>& trace, Test&& test)
{
    CRuleSelectionTrackItem item;
    auto addNode = [&] {
        if (trace)
            trace->AddChild(CRefCountPtr<CRuleSelectionTrackItemNode>(new CRuleSelectionTrackItemNode(item)));
    };
    bool result = false;
    try {
        result = test(item);
    } catch (...) {
        addNode();
        throw;
    }
    addNode();
    return result;
}

// A new filter in its default state for the type ids above, null for any
// other id.
IUserFilter* CreateUserFilter(int typeId);

// Reads a typed filter (type id, then the kind's record). Null when the
// data ends or the id is unknown; an unknown id also marks the archive
// failed, since the rest cannot be read in step.
CRefCountPtr<IUserFilter> ReadUserFilter(KvMemoryArchive& archive);
