// The common part of the internal- and external-user filters: whether the
// directory knows a user (its loaded record holds a non-blank objectGUID).
// No settings; the record is int 1.
#pragma once

#include "rules/IUserFilter.h"

class CUserFilterDirectoryPresence : public IUserFilter {
public:
    ~CUserFilterDirectoryPresence() override = default;

    void Save(KvMemoryArchive& archive) const override;
    // Any stored version is accepted.
    void Load(KvMemoryArchive& archive) override;
    bool Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
               CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const override;
    bool IsSingleInstance() const override { return true; }
    bool IsEditable() const override { return false; }

protected:
    struct Texts {
        const char* checking;        // %s: the user's address
        const char* inDirectory;     // %s: the user's common name
        const char* notInDirectory;  // also the only line without a user record
    };
    CUserFilterDirectoryPresence(bool matchesKnownUsers, const Texts& texts)
        : m_matchesKnownUsers(matchesKnownUsers), m_texts(texts)
    {
    }

private:
    bool m_matchesKnownUsers;
    Texts m_texts;
};

// True when the user's record holds a non-blank objectGUID text.
bool IsInDirectory(const AD::CUserAdData& user);
