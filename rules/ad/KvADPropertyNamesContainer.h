// The set of directory attributes a user record asks for, unique by name
// (ignoring case) and kept in name order.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/CCriticalSectionObject.h"
#include "platform/win32/WinTypes.h"
#include "rules/ad/KvADPropertyName.h"

namespace AD {

class KvADPropertyNamesContainer {
public:
    KvADPropertyNamesContainer();
    KvADPropertyNamesContainer(const KvADPropertyNamesContainer&) = delete;
    KvADPropertyNamesContainer& operator=(const KvADPropertyNamesContainer&) = delete;
    virtual ~KvADPropertyNamesContainer();

    // Nothing happens when the attribute is there already.
    void Add(const KvADPropertyName& name);

    // The attribute names as wide zero-terminated texts in set order. The
    // container owns them; they stay valid until the next Add.
    void GetAttributeArray(LPCWSTR*& names, DWORD& count);

    // A copy of every record, in set order.
    void GetPropertyNames(std::vector<KvADPropertyName>& names) const;

protected:
    mutable CCriticalSectionObject m_lock;

private:
    std::set<KvADPropertyName> m_names;
    std::vector<std::u16string> m_wideNames;
    std::vector<LPCWSTR> m_attributeArray;
};

}  // namespace AD
