/*
 * Builds the process-wide table of personalisation fields and resolves placeholder text to
 * attribute names. Each field is registered with the base container and mapped by label in
 * m_labels, which m_lock guards. Lookups strip one pair of brackets and compare labels ignoring
 * case.
 */
#include "rules/ad/CPropertyNamesContainer.h"

#include "base/StrFormat.h"

namespace AD {

namespace {

CStringA StripBrackets(const CStringA& text)
{
    const int n = text.GetLength();
    // '[City]' gives 'City'. A lone '[' or text with only one of the brackets is returned
    // unchanged, and '[]' gives an empty label.
    if (n > 1 && text[0] == '[' && text[n - 1] == ']')
        return text.Mid(1, n - 2);
    return text;
}

}  // namespace

CPropertyNamesContainer::CPropertyNamesContainer()
{
    static const char* const kFields[][2] = {
        {"First name", "givenName"},
        {"Last name", "sn"},
        {"Initials", "initials"},
        {"Display name", "displayName"},
        {"Description", "description"},
        {"Office", "physicalDeliveryOfficeName"},
        {"Phone", "telephoneNumber"},
        {"E-mail", "mail"},
        {"Web page", "wWWHomePage"},
        {"Street", "streetAddress"},
        {"P.O. Box", "postOfficeBox"},
        {"City", "l"},
        {"State", "st"},
        {"Postal code", "postalCode"},
        {"Country", "co"},
        {"Home phone", "homePhone"},
        {"Pager", "pager"},
        {"Mobile", "mobile"},
        {"Fax", "facsimileTelephoneNumber"},
        {"IP phone", "ipPhone"},
        {"Title", "title"},
        {"Department", "department"},
        {"Company", "company"},
    };
    // Each row holds the label and then the attribute, while AddProperty takes the attribute
    // first, hence field[1] before field[0].
    for (const auto& field : kFields)
        AddProperty(field[1], 0, field[0]);
    // Adds extensionAttribute1 to extensionAttribute15, labelled ExchAttr1 to ExchAttr15.
    for (int i = 1; i <= 15; ++i)
        AddProperty(StrFormat("extensionAttribute%d", i), 0, StrFormat("ExchAttr%d", i));
    // Fields the system reads itself; also valid placeholders.
    for (const char* name : {"distinguishedName", "objectGUID", "proxyAddresses", "cn"})
        AddProperty(name, 0, name);
}

CPropertyNamesContainer::~CPropertyNamesContainer() = default;

CPropertyNamesContainer& CPropertyNamesContainer::GetInstance()
{
    // Built on the first call; the language runs this initialisation once even when callers arrive
    // concurrently.
    static CPropertyNamesContainer instance;
    return instance;
}

void CPropertyNamesContainer::AddProperty(const CStringA& attributeName, int kind, const CStringA& label)
{
    // The base container is updated outside m_lock; only the label map is guarded here.
    Add(KvADPropertyName(attributeName, kind, label));
    CCriticalSectionLock lock(m_lock);
    m_labels[label] = attributeName;
}

bool CPropertyNamesContainer::IsPlaceholder(const CStringA& text) const
{
    CCriticalSectionLock lock(m_lock);
    return m_labels.count(StripBrackets(text)) != 0;
}

CStringA CPropertyNamesContainer::GetAttributeName(const CStringA& text) const
{
    CCriticalSectionLock lock(m_lock);
    // '[city]' finds the label 'City' ignoring case and gives 'l'.
    const auto it = m_labels.find(StripBrackets(text));
    return it == m_labels.end() ? CStringA() : it->second;
}

}  // namespace AD
