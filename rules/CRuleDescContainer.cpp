/*
 * Keeps the ordered rule list, stores it as version 1 with a counted list of typed rules, and
 * rebuilds it through ReadRule, whose factory knows only the footer rule. SelectRules walks the
 * list in order and runs RuleApplies on each enabled footer rule. RuleApplies tests blocked and
 * accepted senders, then blocked and accepted recipients, and writes each step under a trace node
 * made by AddNode. The same trace root, cache and log are handed down to every filter match.
 */
#include "rules/CRuleDescContainer.h"

#include <algorithm>

#include "base/KvException.h"
#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "rules/ArchiveReads.h"
#include "rules/ArchiveWrites.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/ad/CUserAdData.h"

CRuleDescBase* CreateRuleDesc(int typeId)
{
    return typeId == CRuleDescDisclaimer::kTypeId ? new CRuleDescDisclaimer : nullptr;
}

CRuleDescBasePtr ReadRule(KvMemoryArchive& archive)
{
    return ArchiveReads::ReadTyped<CRuleDescBase>(archive, CreateRuleDesc);
}

void CRuleDescContainer::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    ArchiveWrites::WriteCountedObjects(archive, *this);
}

void CRuleDescContainer::Load(KvMemoryArchive& archive)
{
    // Cleared first, so a Load that stops early keeps only the rules read before the stop.
    clear();
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    ArchiveReads::ReadCountedItems(archive, [&] {
        CRuleDescBasePtr rule = ReadRule(archive);
        // A rule cut short would apply with lists it lacks (an empty blocked
        // list blocks nobody): keep only rules read whole.
        if (!rule || archive.IsFailed())
            return false;
        push_back(rule);
        return true;
    });
}

void CRuleDescContainer::Remove(const CRuleDescBasePtr& rule)
{
    // A copy: the argument may be an entry of this very list.
    const CRuleDescBasePtr target = rule;
    // std::remove overwrites slots as it shifts entries, so a reference into the list could change
    // value during the pass. The copy also keeps the rule alive.
    erase(std::remove(begin(), end(), target), end());
}

namespace {

using NodePtr = CRefCountPtr<CRuleSelectionTrackItemNode>;

// A new node with one line under `parent`; no node without a parent.
NodePtr AddNode(const NodePtr& parent, const CStringA& line)
{
    // A null trace root thus yields null nodes all the way down, and every later AddNode under
    // them does nothing.
    if (!parent)
        return nullptr;
    NodePtr node(new CRuleSelectionTrackItemNode(line));
    parent->AddChild(node);
    return node;
}

// Whether any recipient matches the filters; the first match ends the walk.
bool MatchAnyRecipient(const CUserFiltersCollection& filters, const CStrVector& recipients,
                       const CComPtr<IADQueryResultsetCache>& cache, const NodePtr& node,
                       const CComPtr<ILogFile>& log)
{
    // With no recipients the walk finds nothing, so a non-empty accepted-recipients list rejects
    // the message.
    for (const CStringA& address : recipients) {
        // A record per recipient, not loaded: the directory kinds load it.
        CRefCountPtr<AD::CUserAdData> recipient(new AD::CUserAdData(address));
        if (filters.Match(recipient, cache, node, log))
            return true;
    }
    return false;
}

// The four checks of one footer rule.
bool RuleApplies(const CRuleDescDisclaimer& rule, const CRefCountPtr<AD::CUserAdData>& sender,
                 const CComPtr<IADQueryResultsetCache>& cache, const CStrVector& recipients,
                 const NodePtr& ruleNode, const CComPtr<ILogFile>& log)
{
    NodePtr node = AddNode(ruleNode, "Checking blocked senders.");
    const CUserFiltersCollection blockedSenders = rule.GetBlockedSenders();
    // An empty blocked list blocks nobody and an empty accepted list accepts everybody. The first
    // failing check returns false and skips the rest, so the later steps leave no trace lines.
    if (blockedSenders.IsEmpty())
        AddNode(node, "No blocked sender defined.");
    else if (blockedSenders.Match(sender, cache, node, log))
        return false;

    node = AddNode(ruleNode, "Checking accepted senders.");
    const CUserFiltersCollection acceptedSenders = rule.GetAcceptedSenders();
    if (acceptedSenders.IsEmpty())
        AddNode(node, "this rule acceppts any sender.");
    else if (!acceptedSenders.Match(sender, cache, node, log))
        return false;

    node = AddNode(ruleNode, "Checking blocked recipients.");
    const CUserFiltersCollection blockedRecipients = rule.GetBlockedRecipients();
    if (blockedRecipients.IsEmpty())
        AddNode(node, "No blocked recipients defined.");
    else if (MatchAnyRecipient(blockedRecipients, recipients, cache, node, log))
        return false;

    node = AddNode(ruleNode, "Checking accepted recipients.");
    const CUserFiltersCollection acceptedRecipients = rule.GetAcceptedRecipients();
    if (acceptedRecipients.IsEmpty()) {
        AddNode(node, "This rule accepts any recipient.");
        return true;
    }
    return MatchAnyRecipient(acceptedRecipients, recipients, cache, node, log);
}

}  // namespace

void CRuleDescContainer::SelectRules(std::vector<CRuleDescBasePtr>& selected,
                                     const CRefCountPtr<AD::CUserAdData>& sender,
                                     const CComPtr<IADQueryResultsetCache>& cache, const CStrVector& recipients,
                                     const NodePtr& traceRoot, const CComPtr<ILogFile>& log) const
{
    // Remembered so that a failure can drop every rule this call has appended, including rules
    // selected before the failing one.
    const size_t sizeBefore = selected.size();
    for (const CRuleDescBasePtr& entry : *this) {
        if (!entry)
            continue;
        const CStringA name = entry->GetName();
        // Entries of any other rule type are skipped, as are disabled rules.
        const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(entry.Get());
        if (!entry->IsEnabled() || !rule)
            continue;
        try {
            // Made inside the try so that a failure while tracing is also reported with the rule's
            // name.
            const NodePtr ruleNode = AddNode(traceRoot, StrFormat("Checking rule '%s'", name));
            if (!RuleApplies(*rule, sender, cache, recipients, ruleNode, log))
                continue;
        } catch (const Error::KvException& e) {
            selected.resize(sizeBefore);
            KV_THROW(Error::KvExceptionText,
                     StrFormat("Error checking selection conditions for rule '%s'. %s", name, e.GetErrorText()));
        } catch (...) {
            selected.resize(sizeBefore);
            KV_THROW(Error::KvExceptionText,
                     StrFormat("Unknown error checking selection conditions for rule '%s'", name));
        }
        AddNode(traceRoot, StrFormat("Rule '%s' selected.", name));
        selected.push_back(entry);
        // Example: for rules A with the flag set, then B without it, then C, A and B are appended
        // and C is never checked.
        if (!entry->GetProcessFurtherRules())
            return;
    }
}
