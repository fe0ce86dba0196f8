/*
 * Stores an address pattern list with a main-address-only flag, saves and loads both as a
 * versioned record, and tests a user's addresses against the list. Match reads either the one
 * address the user record was made for or every address the directory lists for the user. It
 * writes the check as a trace line through MatchWithTrace, then asks the pattern list about those
 * addresses. A null user gets false, and its trace holds only the outcome line.
 */
#include "rules/CUserFilterSmtpAddress.h"

#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "rules/ArchiveReads.h"
#include "rules/KvEmailAddress.h"
#include "rules/ad/CUserAdData.h"

CUserFilterSmtpAddress::CUserFilterSmtpAddress(const CAddressVector& patterns, bool mainAddressOnly)
    : m_patterns(patterns), m_mainAddressOnly(mainAddressOnly)
{
}

CUserFilterSmtpAddress::CUserFilterSmtpAddress(const CStringA& pattern, bool mainAddressOnly)
    : m_mainAddressOnly(mainAddressOnly)
{
    m_patterns.push_back(pattern);
}

void CUserFilterSmtpAddress::Save(KvMemoryArchive& archive) const
{
    // Version 1, then the flag, then the list; Load reads them back in this same order.
    archive.WriteInt(1);
    archive.WriteBool(m_mainAddressOnly);
    m_patterns.Save(archive);
}

void CUserFilterSmtpAddress::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    // The version is read to keep the archive in step; its value is not used.
    ArchiveReads::ReadInt(archive, version);
    ArchiveReads::ReadFlag(archive, m_mainAddressOnly);
    m_patterns.Load(archive);
}

IUserFilter* CUserFilterSmtpAddress::Clone() const
{
    return new CUserFilterSmtpAddress(m_patterns, m_mainAddressOnly);
}

void CUserFilterSmtpAddress::SetAddressesText(const CStringA& text)
{
    // The words are split where the pattern list splits them: a comma or a
    // line break between two addresses is a separator like ";", never a
    // part of one word that a "*" in front would turn into a pattern.
    CStrVector words = SplitAddressList(text);
    for (CStringA& word : words) {
        if (KvEmailAddress(word).IsValid())
            continue;
        // A word that begins with '@' gets the prefix even when it holds a '*': "@*.example.com"
        // becomes "*@*.example.com".
        if (word.Find('*') < 0 || word[0] == '@')
            word = "*" + word;
    }
    m_patterns = CAddressVector(words.Join(";"));
}

CStringA CUserFilterSmtpAddress::GetDescription() const
{
    return m_patterns.Join(";");
}

bool CUserFilterSmtpAddress::Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> /*cache*/,
                                   CRefCountPtr<CRuleSelectionTrackItemNode> trace,
                                   CComPtr<ILogFile> /*log*/) const
{
    return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) {
        bool result = false;
        // Without a user record nothing is compared, and the result stays false.
        if (user) {
            CStrVector addresses;
            if (m_mainAddressOnly) {
                item.AddLine(StrFormat("Checking if user '%s' has main address matching following list: %s",
                                       user->GetAddress(), m_patterns.Join()));
                addresses.SplitText(user->GetAddress());
            } else {
                item.AddLine(StrFormat("Checking if user '%s' has any of his addresses matching following list: %s",
                                       user->GetAddress(), m_patterns.Join()));
                addresses = user->GetEmailAddresses();
            }
            result = m_patterns.MatchAny(addresses);
        }
        item.AddLine(result ? "User address matches the list." : "User address does not match the list.");
        return result;
    });
}
