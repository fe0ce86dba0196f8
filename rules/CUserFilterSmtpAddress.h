// Users whose e-mail address matches a pattern list: only the address the
// user record was made for, or every address the directory lists.
#pragma once

#include "rules/CAddressVector.h"
#include "rules/IUserFilter.h"

class CUserFilterSmtpAddress : public IUserFilter {
public:
    CUserFilterSmtpAddress() = default;
    CUserFilterSmtpAddress(const CAddressVector& patterns, bool mainAddressOnly);
    // One pattern, stored exactly as given (not split, not trimmed).
    CUserFilterSmtpAddress(const CStringA& pattern, bool mainAddressOnly);
    ~CUserFilterSmtpAddress() override = default;

    int GetTypeId() const override { return kUserFilterSmtpAddress; }
    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    IUserFilter* Clone() const override;
    // The patterns joined by ";".
    CStringA GetDescription() const override;
    // Never loads the user record.
    bool Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
               CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const override;
    int GetKindIndex() const override { return 7; }

    const CAddressVector& GetPatterns() const { return m_patterns; }
    void SetPatterns(const CAddressVector& patterns) { m_patterns = patterns; }
    bool IsMainAddressOnly() const { return m_mainAddressOnly; }
    void SetMainAddressOnly(bool mainAddressOnly) { m_mainAddressOnly = mainAddressOnly; }

    // The patterns joined by ";", as the address dialogs show them.
    CStringA GetAddressesText() const { return GetDescription(); }
    // Replaces the patterns by those of a typed text split at ";", ",", CR
    // and LF (as the pattern list splits): a valid
    // address, or a word with a "*" that does not begin with "@", stays as
    // it is; any other word gets a "*" in front ("example.com" and
    // "@example.com" stand for every address of that domain).
    void SetAddressesText(const CStringA& text);

protected:
    CAddressVector m_patterns;
    bool m_mainAddressOnly = true;
};
