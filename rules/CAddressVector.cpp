#include "rules/CAddressVector.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "base/KvException.h"
#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "rules/ArchiveReads.h"
#include "rules/KvEmailAddress.h"

namespace {

constexpr int32_t kListVersion = 2;

// The regex library works on wchar_t; it gets the UTF-16 units one by one.
std::wstring ToRegexText(const CStringW& text)
{
    return std::wstring(text.view().begin(), text.view().end());
}

// Whether any of `patterns` matches `address`; `compiled` holds one slot per
// pattern, filled on first use.
bool MatchCompiled(const CStrVector& patterns, const CStringW& address,
                   std::vector<std::optional<boost::wregex>>& compiled)
{
    const std::wstring subject = ToRegexText(address);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const CStringA& pattern = patterns[i];
        try {
            if (!compiled[i])
                compiled[i].emplace(ToRegexText(CAddressVector::ToRegex(CStringW(pattern))),
                                    boost::regex::perl | boost::regex::icase);
            boost::wsmatch match;
            if (boost::regex_search(subject, match, *compiled[i]) && match.length(0) > 0)
                return true;
        } catch (const std::runtime_error& e) {
            // boost::regex_error, and the library's limit on matching effort.
            KV_THROW(Error::KvExceptionText, StrFormat("Invalid address pattern '%s': %s", pattern, e.what()));
        }
    }
    return false;
}

}  // namespace

CStrVector SplitAddressList(const CStringA& text)
{
    return CStrVector(text, CStringA(";,\n\r"), true);
}

CAddressVector::CAddressVector(const char* text) : CStrVector(SplitAddressList(CStringA(text))) {}

void CAddressVector::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(kListVersion);
    archive.WriteInt(static_cast<int32_t>(size()));
    for (const CStringA& pattern : *this)
        archive.WriteString(pattern);
}

void CAddressVector::Load(KvMemoryArchive& archive)
{
    clear();
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    ArchiveReads::ReadCountedItems(archive, [&] {
        CStringA pattern;
        ArchiveReads::ReadText(archive, pattern);
        if (archive.IsFailed())
            return false;
        if (version != kListVersion) {
            const KvEmailAddress address(pattern);
            if (!address.IsValid() && address.Find('*') < 0)
                pattern = "*" + pattern;
        }
        push_back(pattern);
        return true;
    });
}

CStringW CAddressVector::ToRegex(const CStringW& pattern)
{
    CStringW expression(u"^");
    for (const char16_t c : pattern.view()) {
        if (c == u'.')
            expression += u"\\.";
        else if (c == u'*')
            expression += u"[\\x21-\\x7e]*?";
        else
            expression += c;
    }
    expression += u"$";
    return expression;
}

bool CAddressVector::Match(const CStringW& address) const
{
    std::vector<std::optional<boost::wregex>> compiled(size());
    return MatchCompiled(*this, address, compiled);
}

bool CAddressVector::MatchAny(const CStrVector& addresses) const
{
    // Each pattern is compiled once for all the addresses, when first needed.
    std::vector<std::optional<boost::wregex>> compiled(size());
    for (const CStringA& address : addresses) {
        if (MatchCompiled(*this, CStringW(address), compiled))
            return true;
    }
    return false;
}

CStringA CollapseWildcards(const CStringA& text)
{
    // "*" is one byte in every ANSI code page and never part of another
    // character, so the runs are collapsed on the bytes.
    CStringA collapsed;
    for (const char c : text.view())
        if (c != '*' || collapsed.IsEmpty() || collapsed[collapsed.GetLength() - 1] != '*')
            collapsed += c;
    return collapsed;
}
