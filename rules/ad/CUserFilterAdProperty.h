// Matches the users whose directory attributes meet a list of criteria.
// Record: int version 1, then the criteria record.
#pragma once

#include "rules/IUserFilter.h"
#include "rules/ad/CPropertyCompareCriteria.h"
#include "rules/ad/KvADQueryResultset.h"

namespace AD {
class KvADValueString;
class KvADValueInteger;
}  // namespace AD

class CUserFilterAdProperty : public IUserFilter {
public:
    // Evaluates one criterion against one attribute value.
    class CPropertyCompareExecutor {
    public:
        explicit CPropertyCompareExecutor(const AD::CPropertyCompareCriterionPtr& criterion);
        virtual ~CPropertyCompareExecutor();

        // Equals: some trimmed element equals the trimmed wanted text,
        // ignoring case. Contains: some trimmed element holds it, ignoring
        // case (A-Z).
        void VisitString(const AD::KvADValueString& value);
        // Some element equals the criterion's first integer (operator not
        // consulted; criteria hold strings, so this never matches them).
        void VisitInteger(const AD::KvADValueInteger& value);
        bool GetResult() const { return m_result; }

    private:
        AD::CPropertyCompareCriterionPtr m_criterion;
        bool m_result = false;
    };

    // An empty OR list.
    CUserFilterAdProperty();
    explicit CUserFilterAdProperty(const AD::CPropertyCompareCriteriaPtr& criteria);
    ~CUserFilterAdProperty() override;

    int GetTypeId() const override { return kUserFilterAdProperty; }
    int GetKindIndex() const override { return 1; }
    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    // A new filter sharing the criteria object (lists are replaced, never
    // changed, while a filter holds them).
    IUserFilter* Clone() const override;
    // "Properties filter: '<criteria text>'".
    CStringA GetDescription() const override;
    bool Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
               CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const override;

    AD::CPropertyCompareCriteriaPtr GetCriteria() const { return m_criteria; }
    // A null list stands for a new empty OR list.
    void SetCriteria(const AD::CPropertyCompareCriteriaPtr& criteria);

    // An AND list matches when every criterion matched (an empty one
    // always), an OR list when one did (an empty one never).
    bool MatchCriteria(const AD::KvADQueryResultsetPtr& record) const;
    // Sends the value to the executor's visit for its kind; times and
    // octet strings leave the result false.
    static void ApplyCompareExecutor(const AD::KvADValuePtr& value, CPropertyCompareExecutor& executor);

private:
    AD::CPropertyCompareCriteriaPtr m_criteria;
};
