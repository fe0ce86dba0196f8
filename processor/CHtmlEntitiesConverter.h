// Decodes the character references of HTML for footer detection. One table
// per process, built on first use and only read afterwards.
#pragma once

#include <map>
#include <string>

#include "base/CMeyersSingletonT.h"
#include "platform/win32/CStringT.h"

class CHtmlEntitiesConverter : public Patterns::CMeyersSingletonT<CHtmlEntitiesConverter> {
public:
    ~CHtmlEntitiesConverter() override = default;

    // `entity` as collected from "&" up to, not including, ";". Every "&" and
    // "#" is dropped, then: a known name (case-sensitive) gives its
    // character; a leading x or X a hexadecimal number (only lower-case x is
    // dropped, so "X41" reads as 0); else a decimal number. One character of
    // the number's low 16 bits; nothing readable gives the character 0.
    CStringW Decode(const CStringW& entity) const;

    size_t GetSize() const { return m_entities.size(); }

private:
    friend class Patterns::CMeyersSingletonT<CHtmlEntitiesConverter>;
    CHtmlEntitiesConverter();

    std::map<std::u16string, char16_t> m_entities;
};
