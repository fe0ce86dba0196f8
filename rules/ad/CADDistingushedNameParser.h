// Splits a distinguished name (or an ADsPath holding one) into its
// (type, value) parts, leftmost part first. Values keep their escapes.
#pragma once

#include <utility>
#include <vector>

#include "platform/win32/CStringT.h"

namespace AD {

using CADNamePart = std::pair<CStringA, CStringA>;  // (type, value)
using CADNameParts = std::vector<CADNamePart>;

class CADDistingushedNameParser {
public:
    CADDistingushedNameParser();
    virtual ~CADDistingushedNameParser();

    void Parse(const CStringA& text);
    const CADNameParts& GetParts() const { return m_parts; }

    // Drops a "scheme://" and a server segment ("LDAP://srv/CN=a" -> "CN=a").
    // The segment after "//" counts as a server only when it holds no '='
    // or '<' before its first unescaped '/', so "LDAP://CN=a\/b,DC=c" keeps
    // its whole name.
    static CStringA RemovePrefix(const CStringA& text);

private:
    char m_separator;
    CADNameParts m_parts;
};

}  // namespace AD
