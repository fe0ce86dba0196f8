/*
 * Keeps the one name shared by the user, unit and group filters, and saves and loads it. It also
 * runs their common match: load the user's record, write the kind's checking line, raise on a
 * directory error, then read the record's distinguished name and hand it to the kind's TestUser.
 * GetUserDistinguishedName is the reader of that name.
 */
#include "rules/ad/CUserFilterDistinguishedName.h"

#include "rules/ad/CUserAdData.h"

CUserFilterDistinguishedName::CUserFilterDistinguishedName() = default;

CUserFilterDistinguishedName::CUserFilterDistinguishedName(const AD::CADDistingushedName& name) : m_name(name) {}

CUserFilterDistinguishedName::~CUserFilterDistinguishedName() = default;

void CUserFilterDistinguishedName::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    m_name.Save(archive);
}

void CUserFilterDistinguishedName::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    // The version is read past; the name follows as Save writes it.
    archive.ReadValue(version);
    m_name.Load(archive);
}

CStringA CUserFilterDistinguishedName::GetDescription() const
{
    return m_name.GetCanonicalName();
}

bool CUserFilterDistinguishedName::Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
                                         CRefCountPtr<CRuleSelectionTrackItemNode> trace,
                                         CComPtr<ILogFile> log) const
{
    return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) {
        bool matched = false;
        if (user) {
            // The result of Load is not used; the directory error flag and the stored record
            // decide.
            user->Load(cache, log);
            item.AddLine(GetCheckingLine(user->GetAddress()));
            if (user->HasDirectoryError())
                AD::ThrowDirectoryError(*user);
            AD::CADDistingushedName userName;
            // A user the directory does not know has no distinguished name, so TestUser is skipped
            // and the user does not match.
            if (GetUserDistinguishedName(*user, userName))
                matched = TestUser(userName, item);
        }
        item.AddLine(GetResultLine(matched));
        return matched;
    });
}

bool GetUserDistinguishedName(const AD::CUserAdData& user, AD::CADDistingushedName& name)
{
    const AD::KvADQueryResultsetPtr record = user.GetResultset();
    if (!record)
        return false;
    const AD::KvADValuePtr value = record->GetValue("distinguishedName");
    if (!value)
        return false;
    const CStringA text(value->ToString());
    if (text.IsEmpty())
        return false;
    name.SetName(text);
    return true;
}
