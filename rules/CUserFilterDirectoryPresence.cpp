/*
 * Decides whether the directory knows a user: it loads the user's record and looks for a non-blank
 * objectGUID, writing each step to the trace. The stored record is only a version number.
 */
#include "rules/CUserFilterDirectoryPresence.h"

#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "rules/ArchiveReads.h"
#include "rules/ad/CUserAdData.h"

bool IsInDirectory(const AD::CUserAdData& user)
{
    CStringA guid = user.GetPropertyText("objectGUID");
    // Trim changes only this local copy, and a GUID made only of spaces counts as absent.
    return !guid.Trim().IsEmpty();
}

void CUserFilterDirectoryPresence::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
}

void CUserFilterDirectoryPresence::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
}

bool CUserFilterDirectoryPresence::Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
                                         CRefCountPtr<CRuleSelectionTrackItemNode> trace,
                                         CComPtr<ILogFile> log) const
{
    return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) {
        // Without a record nobody is known to the directory.
        bool known = false;
        if (user) {
            user->Load(cache, log);
            item.AddLine(StrFormat(m_texts.checking, user->GetAddress()));
            // A failed lookup raises an error instead of counting as an unknown user, which would
            // match the external-user filter.
            if (user->HasDirectoryError())
                AD::ThrowDirectoryError(*user);
            known = IsInDirectory(*user);
        }
        if (known)
            item.AddLine(StrFormat(m_texts.inDirectory, user->GetPropertyText("cn")));
        else
            item.AddLine(m_texts.notInDirectory);
        // Example: for the external-user filter (false), a null user or a blank GUID gives known
        // false, which matches.
        return known == m_matchesKnownUsers;
    });
}
