// The ordered rule list, its stored block, and the rule selection.
#pragma once

#include <vector>

#include "platform/com/ComPtr.h"
#include "rules/CRuleDescBase.h"
#include "rules/CRuleSelectionTrackItemNode.h"
#include "rules/CStrVectorT.h"
#include "sink/ServiceInterfaces.h"

class KvMemoryArchive;
namespace AD {
class CUserAdData;
}

class CRuleDescContainer : public std::vector<CRuleDescBasePtr> {
public:
    CRuleDescContainer() = default;
    CRuleDescContainer(const CRuleDescContainer&) = default;
    CRuleDescContainer& operator=(const CRuleDescContainer&) = default;
    virtual ~CRuleDescContainer() = default;

    // int 1, int count, each rule as its type id and its record.
    void Save(KvMemoryArchive& archive) const;
    // Replaces the list by the stored one. Stops at the end of the data and
    // at a rule the archive fails in (an unknown type id, a damaged or
    // unknown record); such a rule is not kept, the rules before it are.
    void Load(KvMemoryArchive& archive);

    // Removes every entry holding this very rule.
    void Remove(const CRuleDescBasePtr& rule);

    // Appends to `selected`, in list order, the enabled footer rules whose
    // sender and recipient conditions hold, stopping after a selected rule
    // that does not let the selection go on. Every check adds its lines
    // under `traceRoot` (may be null: no trace). A rule whose conditions
    // cannot be checked ends the whole selection with
    // Error::KvExceptionText; `selected` then holds what it held before.
    void SelectRules(std::vector<CRuleDescBasePtr>& selected, const CRefCountPtr<AD::CUserAdData>& sender,
                     const CComPtr<IADQueryResultsetCache>& cache, const CStrVector& recipients,
                     const CRefCountPtr<CRuleSelectionTrackItemNode>& traceRoot,
                     const CComPtr<ILogFile>& log) const;
};

// A new rule of the stored type id (1: the footer rule), null for others.
CRuleDescBase* CreateRuleDesc(int typeId);
// A typed rule; null at the end of the data or for an unknown id (the
// archive is then marked failed).
CRuleDescBasePtr ReadRule(KvMemoryArchive& archive);
