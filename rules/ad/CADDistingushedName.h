// A distinguished name as given (prefix and blanks included) with its parsed
// parts. Parts compare ignoring case, escapes as written. Stored in filter
// records as: int version 1, narrow text.
#pragma once

#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CADDistingushedNameParser.h"

namespace AD {

class CADDistingushedName {
public:
    CADDistingushedName();
    explicit CADDistingushedName(const CStringA& text);
    CADDistingushedName(const CADDistingushedName&) = default;
    CADDistingushedName& operator=(const CADDistingushedName&) = default;
    virtual ~CADDistingushedName();

    void SetName(const CStringA& text);
    const CStringA& GetText() const { return m_text; }
    const CADNameParts& GetParts() const { return m_parts; }
    bool IsEmpty() const { return m_parts.empty(); }

    void Save(KvMemoryArchive& archive) const;
    void Load(KvMemoryArchive& archive);

    // Same number of parts, each equal ignoring case.
    bool operator==(const CADDistingushedName& other) const;
    bool operator!=(const CADDistingushedName& other) const { return !(*this == other); }
    // This name ends with the container's parts (a name is within itself;
    // everything is within a name without parts).
    bool IsWithin(const CADDistingushedName& container) const;

    // "corp.com/Sales/John" for CN=John,OU=Sales,DC=corp,DC=com; a '/' in a
    // value is written "\/".
    CStringA GetCanonicalName() const;
    // The dc values joined by ".".
    CStringA GetDomainName() const;
    // The first part's value when it is a cn, escapes kept; empty when the
    // name is not of the form "cn=...,...".
    CStringA GetCommonName() const;

private:
    CStringA m_text;
    CADNameParts m_parts;
};

}  // namespace AD
