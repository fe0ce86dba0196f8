// The footer rule: who gets the footer, its two templates, where it goes in
// replies, and the phrases that suppress it.
#pragma once

#include "rules/CContentFilterCollection.h"
#include "rules/CRuleDescBase.h"
#include "rules/CUserFiltersCollection.h"

class CRuleDescDisclaimer : public CRuleDescBase {
public:
    static constexpr int kTypeId = 1;
    // Footer directly below the reply text; any other value: at the end.
    static constexpr int kReplyPositionBelowReply = 0;

    CRuleDescDisclaimer();
    ~CRuleDescDisclaimer() override = default;

    int GetTypeId() const override { return kTypeId; }
    // The base record, then version 5.
    void Save(KvMemoryArchive& archive) const override;
    // Versions 0 to 5; older records held the sender lists as address texts.
    void Load(KvMemoryArchive& archive) override;

    // Copies that share the filter objects.
    CUserFiltersCollection GetAcceptedSenders() const { return m_acceptedSenders; }
    CUserFiltersCollection GetBlockedSenders() const { return m_blockedSenders; }
    CUserFiltersCollection GetAcceptedRecipients() const { return m_acceptedRecipients; }
    CUserFiltersCollection GetBlockedRecipients() const { return m_blockedRecipients; }
    void SetAcceptedSenders(const CUserFiltersCollection& filters) { m_acceptedSenders = filters; }
    void SetBlockedSenders(const CUserFiltersCollection& filters) { m_blockedSenders = filters; }
    void SetAcceptedRecipients(const CUserFiltersCollection& filters) { m_acceptedRecipients = filters; }
    void SetBlockedRecipients(const CUserFiltersCollection& filters) { m_blockedRecipients = filters; }

    const CStringA& GetTextTemplatePath() const { return m_textTemplatePath; }
    void SetTextTemplatePath(const CStringA& path) { m_textTemplatePath = path; }
    const CStringA& GetHtmlTemplatePath() const { return m_htmlTemplatePath; }
    void SetHtmlTemplatePath(const CStringA& path) { m_htmlTemplatePath = path; }
    int GetReplyPosition() const { return m_replyPosition; }
    void SetReplyPosition(int position) { m_replyPosition = position; }
    // Non-zero: insert the footer only when the message does not hold it yet.
    int GetOnlyWhenAbsent() const { return m_onlyWhenAbsent; }
    void SetOnlyWhenAbsent(int onlyWhenAbsent) { m_onlyWhenAbsent = onlyWhenAbsent; }

    CRefCountPtr<CContentFilterCollection> GetContentFilters() const { return m_contentFilters; }
    void SetContentFilters(const CRefCountPtr<CContentFilterCollection>& filters) { m_contentFilters = filters; }

private:
    void LoadOldLayout(KvMemoryArchive& archive, uint32_t version);

    CStringA m_textTemplatePath;
    CStringA m_htmlTemplatePath;
    int m_replyPosition = kReplyPositionBelowReply;
    int m_onlyWhenAbsent = 1;
    CUserFiltersCollection m_acceptedSenders;
    CUserFiltersCollection m_blockedSenders;
    CUserFiltersCollection m_acceptedRecipients;
    CUserFiltersCollection m_blockedRecipients;
    CRefCountPtr<CContentFilterCollection> m_contentFilters;
};
