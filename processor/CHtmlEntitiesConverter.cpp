/*
 * Fills a name-to-character map from the entity table once, at construction; Decode then tries a
 * name lookup before reading the text as a number.
 */
#include "processor/CHtmlEntitiesConverter.h"

#include "processor/HtmlEntityTable.h"
#include "processor/WideText.h"

CHtmlEntitiesConverter::CHtmlEntitiesConverter()
{
    for (const HtmlEntity& entity : HtmlEntityTable())
        m_entities.emplace(entity.name, entity.character);
}

CStringW CHtmlEntitiesConverter::Decode(const CStringW& entity) const
{
    CStringW name(entity);
    name.Remove(u'&');
    name.Remove(u'#');
    const auto known = m_entities.find(name.str());
    if (known != m_entities.end())
        return CStringW(known->second);
    int32_t number;
    if (!name.IsEmpty() && (name[0] == u'x' || name[0] == u'X')) {
        name.Remove(u'x');
        number = WideText::ToLong(name.view(), 16);
    } else {
        number = WideText::ToLong(name.view(), 10);
    }
    // Example: "&#65" becomes "65", decimal 65, so the result is 'A'; "&#x41" becomes "41" read as
    // hexadecimal 0x41, also 'A'; "&#70000" keeps 70000 & 0xFFFF = 4464.
    return CStringW(static_cast<char16_t>(static_cast<uint32_t>(number) & 0xFFFF));
}
