/*
 * Holds a distinguished name both as its original text and as the parts the parser yields, and
 * derives comparisons and other name forms from them. SetName is the only place that parses, and
 * both the text constructor and Load go through it, so the parts always match the text. Equality
 * and containment use the parts. GetCommonName reads the raw text after any ADsPath prefix is
 * removed.
 */
#include "rules/ad/CADDistingushedName.h"

namespace AD {

namespace {

bool PartsEqual(const CADNamePart& a, const CADNamePart& b)
{
    // Both the type and the value must match, ignoring case; escapes are compared as written.
    return a.first.CompareNoCase(b.first) == 0 && a.second.CompareNoCase(b.second) == 0;
}

bool IsDomainPart(const CADNamePart& part)
{
    return part.first.CompareNoCase("dc") == 0;
}

}  // namespace

CADDistingushedName::CADDistingushedName() = default;

CADDistingushedName::CADDistingushedName(const CStringA& text)
{
    SetName(text);
}

CADDistingushedName::~CADDistingushedName() = default;

void CADDistingushedName::SetName(const CStringA& text)
{
    m_text = text;
    CADDistingushedNameParser parser;
    parser.Parse(text);
    m_parts = parser.GetParts();
}

void CADDistingushedName::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteString(m_text);
}

void CADDistingushedName::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    CStringA text;
    // Only the text is stored, so the parts are rebuilt from it by SetName.
    archive.ReadValue(version).ReadString(text);
    SetName(text);
}

bool CADDistingushedName::operator==(const CADDistingushedName& other) const
{
    // Compares parts, not text, so 'CN=John, DC=corp' equals 'cn=JOHN,dc=CORP' despite the blank
    // and the case.
    if (m_parts.size() != other.m_parts.size())
        return false;
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (!PartsEqual(m_parts[i], other.m_parts[i]))
            return false;
    return true;
}

bool CADDistingushedName::IsWithin(const CADDistingushedName& container) const
{
    const size_t n = container.m_parts.size();
    if (m_parts.size() < n)
        return false;
    // Worked case: CN=John,OU=Sales,DC=corp,DC=com within OU=Sales,DC=corp,DC=com gives offset
    // 4-3=1, so parts 1..3 are compared with the container's parts 0..2.
    const size_t offset = m_parts.size() - n;
    for (size_t i = 0; i < n; ++i)
        if (!PartsEqual(m_parts[offset + i], container.m_parts[i]))
            return false;
    return true;
}

CStringA CADDistingushedName::GetCanonicalName() const
{
    std::vector<CStringA> elements;
    CStringA domain;
    // Consecutive dc parts are gathered into one dotted element. For DC=a,OU=b the elements are
    // 'a' then 'b', and the result is 'b/a'.
    for (const CADNamePart& part : m_parts) {
        if (IsDomainPart(part)) {
            if (!domain.IsEmpty())
                domain += '.';
            domain += part.second;
            continue;
        }
        // A dc run ended by another kind of part (not a directory's own
        // form): keep the run as one element and go on with the part.
        if (!domain.IsEmpty()) {
            elements.push_back(domain);
            domain.Empty();
        }
        elements.push_back(part.second);
    }
    if (!domain.IsEmpty())
        elements.push_back(domain);

    CStringA canonical;
    // Elements are emitted rightmost first, which turns the leaf-first order of a distinguished
    // name into a root-first path.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        CStringA element = *it;
        element.Replace("/", "\\/");
        if (it != elements.rbegin())
            canonical += '/';
        canonical += element;
    }
    return canonical;
}

CStringA CADDistingushedName::GetDomainName() const
{
    CStringA domain;
    // Every dc part counts wherever it sits, so parts of another type between dc parts do not
    // split the domain.
    for (const CADNamePart& part : m_parts) {
        if (!IsDomainPart(part))
            continue;
        if (!domain.IsEmpty())
            domain += '.';
        domain += part.second;
    }
    return domain;
}

CStringA CADDistingushedName::GetCommonName() const
{
    const CStringA name = CADDistingushedNameParser::RemovePrefix(m_text);
    // Works on the raw text. The prefix must be exactly 'cn=' ignoring case, with no blanks, so
    // 'CN =x,...' gives empty.
    if (name.GetLength() < 3 || name.Left(3).CompareNoCase("cn=") != 0)
        return CStringA();
    // A comma after a backslash belongs to the value, so 'CN=Doe\, John,OU=x' gives 'Doe\, John'.
    // A lone 'CN=John' has no ending comma and gives empty.
    for (int i = 3; i < name.GetLength(); ++i)
        if (name[i] == ',' && name[i - 1] != '\\')
            return name.Mid(3, i - 3);
    return CStringA();
}

}  // namespace AD
