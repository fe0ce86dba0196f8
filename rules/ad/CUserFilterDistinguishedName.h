// The common base of the directory filters that hold one distinguished name
// (user, organisational unit, group). Record: int version 1, then the name
// (int version 1, narrow text).
#pragma once

#include "rules/IUserFilter.h"
#include "rules/ad/CADDistingushedName.h"

class CUserFilterDistinguishedName : public IUserFilter {
public:
    ~CUserFilterDistinguishedName() override;

    void SetDistinguishedName(const AD::CADDistingushedName& name) { m_name = name; }
    const AD::CADDistingushedName& GetDistinguishedName() const { return m_name; }

    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    // The canonical name of the stored name.
    CStringA GetDescription() const override;
    bool Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
               CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const override;

protected:
    CUserFilterDistinguishedName();
    explicit CUserFilterDistinguishedName(const AD::CADDistingushedName& name);

    // The kind's lines and test. TestUser runs only for a user whose record
    // holds a distinguished name.
    virtual CStringA GetCheckingLine(const CStringA& address) const = 0;
    virtual bool TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem& item) const = 0;
    virtual CStringA GetResultLine(bool matched) const = 0;

private:
    AD::CADDistingushedName m_name;
};

// The distinguished name of the user's directory record, or false when the
// record, its distinguishedName or its text is missing.
bool GetUserDistinguishedName(const AD::CUserAdData& user, AD::CADDistingushedName& name);
