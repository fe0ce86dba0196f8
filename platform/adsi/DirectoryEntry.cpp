/*
 * Finds an entry's attribute by name, preferring an EqualsNoCase match over an IsSameAttribute
 * one.
 */
#include "platform/adsi/DirectoryEntry.h"

#include "platform/adsi/AttributeTypes.h"
#include "platform/adsi/LdapDn.h"

namespace Adsi {

const DirectoryAttribute* DirectoryEntry::Find(std::string_view name) const
{
    for (const DirectoryAttribute& attribute : attributes)
        if (EqualsNoCase(attribute.name, name))
            return &attribute;
    // Runs only when no name matched directly, so an earlier alias never beats a later exact name.
    for (const DirectoryAttribute& attribute : attributes)
        if (IsSameAttribute(attribute.name, name))
            return &attribute;
    return nullptr;
}

}  // namespace Adsi
